// Runs a given number of emulated instructions of one benchmark program through run6502, in
// frame-sized batches, and prints the final registers. Made for instruction counting: the host
// instructions per emulated instruction are the difference of two runs divided by the difference
// of their counts (see README.md here).
//
//   vorlix_cpu_steps loop|nops|noploop|self|countdown flat|board INSTRUCTIONS
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "BenchPrograms.h"
#include "FlatBus.h"
#include "vorlix.h"

namespace {

template <m6502::Bus B>
void run(m6502::bench::Program program, long long instructions) {
  m6502::bench::BenchMachine<B> m(program);
  for (long long done = 0; done < instructions;) {
    const long long left = instructions - done;
    const int batch =
        left < m6502::bench::kStepsPerBatch ? static_cast<int>(left) : m6502::bench::kStepsPerBatch;
    m.cpu->run6502(batch);
    done += batch;
  }
  const auto& c = *m.cpu;
  std::printf("%lld instructions: a=%02X x=%02X y=%02X sp=%02X p=%02X pc=%X cycleCount=%d\n",
              instructions, c.a, c.x, c.y, c.sp, c.p, static_cast<unsigned>(c.pc), c.cycleCount);
}

int usage() {
  std::fprintf(
      stderr, "usage: vorlix_cpu_steps loop|nops|noploop|self|countdown flat|board INSTRUCTIONS\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string_view name = argv[1];
  const std::string_view bus = argv[2];
  char* end = nullptr;
  const long long instructions = std::strtoll(argv[3], &end, 10);
  using m6502::bench::Program;
  Program program{};
  if (name == "loop") {
    program = Program::loop;
  } else if (name == "nops") {
    program = Program::nops;
  } else if (name == "noploop") {
    program = Program::nopLoop;
  } else if (name == "self") {
    program = Program::branchToSelf;
  } else if (name == "countdown") {
    program = Program::countDown;
  } else {
    return usage();
  }
  if ((bus != "flat" && bus != "board") || *end != '\0' || instructions < 0) return usage();
  if (bus == "flat") {
    run<m6502::FlatBus>(program, instructions);
  } else {
    run<vorlix::Board>(program, instructions);
  }
  return 0;
}
