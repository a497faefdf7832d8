// The trace file: one line an instruction, formed in a fixed buffer; a loop that repeats itself
// is written twice and then folded into one line.
#include <cinttypes>

#include "DebuggerImpl.h"

namespace vorlix {

std::optional<std::string> TraceWriter::open(const std::filesystem::path& file) {
  close();
  out = std::fopen(file.c_str(), "w");
  if (!out) return file.string() + ": cannot be written";
  buffer = std::make_unique<char[]>(1 << 16);
  // setvbuf has to come before the first output on the stream. The stream goes on using this
  // memory, which is why close() resets buffer only after fclose has flushed through it.
  std::setvbuf(out, buffer.get(), _IOFBF, 1 << 16);
  std::fprintf(out, "%8s %5s %-6s %-20s %-9s %-22s %s\n", "frame", "cycle", "pc", "label", "bytes",
               "instruction", "registers before it");
  seen = 0;
  period = 0;
  folded = 0;
  return {};
}

void TraceWriter::close() {
  if (!out) return;
  endFold();
  std::fclose(out);
  out = nullptr;
  buffer.reset();
}

void TraceWriter::endFold() {
  if (period == 0) return;
  std::fprintf(out, "%8s ... a loop of %d instructions ran on: %" PRId64 " more instructions\n", "",
               period, folded);
  period = 0;
  folded = 0;
}

void TraceWriter::instruction(const Machine& machine, const DebugInfo* info) {
  const auto& cpu = machine.cpu;
  // Read as unsigned, a negative pc is a huge number, so one comparison catches both ends of
  // memory: -1 becomes $FFFF.
  const std::int32_t pc =
      static_cast<std::uint32_t>(cpu.pc) >= static_cast<std::uint32_t>(m6502::kMemorySize)
          ? (cpu.pc & 0xFFFF)
          : cpu.pc;
  recent[static_cast<std::size_t>(seen % static_cast<std::int64_t>(recent.size()))] = pc;
  ++seen;
  if (period > 0) {
    // While folding, the pc is compared only with the one a period earlier; registers that change
    // do not end the fold. The first pc that differs ends it and is written in full, without a new
    // search for a loop.
    if (back(1 + period) == pc) {
      ++folded;
      return;
    }
    endFold();
  } else {
    // A loop: the last 2n pcs are the same n twice over.
    for (int n = 1; n <= kLongestLoop && 2 * n <= seen; ++n) {
      bool repeats = true;
      for (int i = 1; i <= n && repeats; ++i) repeats = back(i) == back(i + n);
      if (repeats) {
        period = n;
        // The instruction that completes the second pass is itself not written, so the count
        // starts at 1: with a loop of 3, five lines are written and the sixth instruction is the
        // first one folded.
        folded = 1;
        return;
      }
    }
  }
  std::array<char, 64> label{};
  if (info) {
    const DebugInfo::Nearest near = info->labelAt(pc);
    if (near.symbol && near.offset == 0) {
      std::snprintf(label.data(), label.size(), "%s", near.symbol->name.c_str());
    } else if (near.symbol) {
      std::snprintf(label.data(), label.size(), "%s+%d", near.symbol->name.c_str(),
                    static_cast<int>(near.offset));
    }
  }
  const int length = instructionLength(machine.board.memory[static_cast<std::size_t>(pc)]);
  std::array<char, 16> bytes{};
  int used = 0;
  // An instruction that would run past the end of memory shows only the bytes before it.
  for (int i = 0; i < length && pc + i < m6502::kMemorySize; ++i) {
    used +=
        std::snprintf(bytes.data() + used, bytes.size() - static_cast<std::size_t>(used),
                      i ? " %02X" : "%02X", machine.board.memory[static_cast<std::size_t>(pc + i)]);
  }
  std::array<char, 64> text{};
  disassembleInto(machine.board.memory, pc, info, text.data(), text.size());
  std::fprintf(out, "%8" PRId64 " %5d $%04X %-20s %-9s %-22s A=%02X X=%02X Y=%02X SP=%02X P=%02X\n",
               machine.frameCount, static_cast<int>(cpu.cycleCount), static_cast<unsigned>(pc),
               label.data(), bytes.data(), text.data(), cpu.a, cpu.x, cpu.y, cpu.sp, cpu.p);
}

void TraceWriter::note(std::string_view line) {
  if (!out) return;
  // The count has to come before the note to keep the file in order. The pcs in recent stay, so a
  // loop that goes on folds again at its next instruction.
  endFold();
  std::fprintf(out, "%8s %.*s\n", "", static_cast<int>(line.size()), line.data());
}

}  // namespace vorlix
