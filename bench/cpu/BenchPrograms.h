// The programs the core's speed is measured on, set up on any bus: a CPU-bound loop that mixes
// the common addressing modes, arithmetic, compares and branches, a subroutine call, memory
// increments and shifts; and a stream of NOPs through the whole address space. Interrupts are
// masked, so every check at 8000 cycles drops its request. Shared by the Google Benchmark program
// and the step-count tool.
#pragma once

#include <cstdint>
#include <memory>

#include "m6502.h"

namespace m6502::bench {

// Assembled at 0x0200.
inline constexpr std::uint8_t kLoop[] = {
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

inline constexpr int kStepsPerBatch = 4000;  // one frame's worth

// The loop shapes whose speed is set by something other than the instruction count: a branch to
// itself, as a program idles, and a counted loop of two instructions, at 0x0200 as well.
inline constexpr std::uint8_t kBranchToSelf[] = {
    0x80, 0xFE,  // idle: BRA idle
};
inline constexpr std::uint8_t kCountDown[] = {
    0xCA,        // loop: DEX
    0xD0, 0xFD,  //       BNE loop
    0x80, 0xFB,  //       BRA loop
};

// The NOP sled as a loop: the same NOPs, closed by a JMP back to the start. Every NOP runs the
// same host code as in the stream, but the NOP's dispatch has now also led to the JMP.
inline constexpr std::int32_t kNopLoopLength = 4000;

enum class Program { loop, nops, branchToSelf, countDown, nopLoop };

// A processor over its own bus (allocated, as the board is a few hundred KB), running one of the
// programs from 0x0200 with interrupts masked as after reset.
template <Bus B>
struct BenchMachine {
  std::unique_ptr<B> bus = std::make_unique<B>();
  std::unique_ptr<Cpu6502<B>> cpu = std::make_unique<Cpu6502<B>>(*bus);

  explicit BenchMachine(Program program) {
    if (program == Program::loop) {
      for (std::size_t i = 0; i < sizeof kLoop; ++i) bus->memory[0x0200 + i] = kLoop[i];
      bus->memory[0x30] = 0xF8;  // (zp),Y pointer 0x04F8: crosses a page as Y runs
      bus->memory[0x31] = 0x04;
    } else if (program == Program::branchToSelf) {
      for (std::size_t i = 0; i < sizeof kBranchToSelf; ++i)
        bus->memory[0x0200 + i] = kBranchToSelf[i];
    } else if (program == Program::countDown) {
      for (std::size_t i = 0; i < sizeof kCountDown; ++i) bus->memory[0x0200 + i] = kCountDown[i];
    } else if (program == Program::nopLoop) {
      for (std::int32_t i = 0; i < kNopLoopLength; ++i)
        bus->memory[static_cast<std::size_t>(0x0200 + i)] = 0xEA;
      const auto jmp = static_cast<std::size_t>(0x0200 + kNopLoopLength);
      bus->memory[jmp] = 0x4C;  // JMP $0200
      bus->memory[jmp + 1] = 0x00;
      bus->memory[jmp + 2] = 0x02;
    } else {
      // NOP (0xEA) at every address; pc runs off the end of the array and wraps to 0x0000 & co.
      for (std::int32_t i = 0; i < kMemorySize; ++i)
        bus->memory[static_cast<std::size_t>(i)] = 0xEA;
    }
    cpu->init6502(1);
    cpu->p = 0x34;  // I set, as after reset
    cpu->sp = 0xFF;
    cpu->pc = 0x0200;
  }
};

}  // namespace m6502::bench
