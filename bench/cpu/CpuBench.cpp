// Emulated instructions per second of step6502 on the flat bus, over a CPU-bound loop that mixes
// the common addressing modes, arithmetic, compares and branches, a subroutine call, memory
// increments and shifts. Interrupts are masked, so every check at 8000 cycles drops its request.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "FlatBus.h"
#include "m6502.h"

namespace {

// Assembled at 0x0200.
constexpr std::uint8_t kLoop[] = {
    0xA2, 0x00,        // start: LDX #$00
    0xB5, 0x10,        // loop:  LDA $10,X
    0x18,              //        CLC
    0x65, 0x20,        //        ADC $20
    0x9D, 0x00, 0x03,  //        STA $0300,X
    0xB1, 0x30,        //        LDA ($30),Y
    0x38,              //        SEC
    0xE9, 0x05,        //        SBC #$05
    0x85, 0x40,        //        STA $40
    0x0A,              //        ASL A
    0x46, 0x41,        //        LSR $41
    0x26, 0x42,        //        ROL $42
    0xE6, 0x43,        //        INC $43
    0xCE, 0x44, 0x03,  //        DEC $0344
    0x20, 0x26, 0x02,  //        JSR sub
    0xC8,              //        INY
    0xE8,              //        INX
    0xE0, 0x10,        //        CPX #$10
    0xD0, 0xDE,        //        BNE loop
    0xF0, 0xDA,        //        BEQ start
    0xA5, 0x50,        // sub:   LDA $50
    0x49, 0xFF,        //        EOR #$FF
    0x85, 0x50,        //        STA $50
    0xC9, 0x80,        //        CMP #$80
    0x90, 0x02,        //        BCC done
    0x48,              //        PHA
    0x68,              //        PLA
    0x60,              // done:  RTS
};

constexpr int kStepsPerBatch = 4000;  // one frame's worth

// The loop at 0x0200 on a fresh flat bus, interrupts masked as after reset.
struct LoopMachine {
  std::unique_ptr<m6502::FlatBus> bus = std::make_unique<m6502::FlatBus>();
  std::unique_ptr<m6502::Cpu6502<m6502::FlatBus>> cpu =
      std::make_unique<m6502::Cpu6502<m6502::FlatBus>>(*bus);

  LoopMachine() {
    for (std::size_t i = 0; i < sizeof kLoop; ++i) bus->memory[0x0200 + i] = kLoop[i];
    bus->memory[0x30] = 0xF8;  // (zp),Y pointer 0x04F8: crosses a page as Y runs
    bus->memory[0x31] = 0x04;
    cpu->init6502(1);
    cpu->p = 0x34;  // I set, as after reset
    cpu->sp = 0xFF;
    cpu->pc = 0x0200;
  }
};

void BM_Step6502FlatBus(benchmark::State& state) {
  LoopMachine m;
  auto& cpu = m.cpu;

  for (auto _ : state) {
    cpu->run6502(kStepsPerBatch);  // step6502, kStepsPerBatch times
    benchmark::DoNotOptimize(cpu->a);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kStepsPerBatch);
}
BENCHMARK(BM_Step6502FlatBus);

// The same loop with step6502 called from outside, one instruction per call, as a test does: the
// registers then go back to the object after every instruction.
void BM_Step6502SingleCalls(benchmark::State& state) {
  LoopMachine m;
  auto& cpu = m.cpu;

  for (auto _ : state) {
    for (int i = 0; i < kStepsPerBatch; ++i) cpu->step6502();
    benchmark::DoNotOptimize(cpu->a);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kStepsPerBatch);
}
BENCHMARK(BM_Step6502SingleCalls);

}  // namespace

BENCHMARK_MAIN();
