// The processor object Cpu6502<Bus>: its bus primitives, reset and interrupt entry, start-up, the
// instruction step with its dispatch through the opcode map, and the batch that runs a frame's
// steps. The addressing modes and the resolver are defined in AddressingModes.h, the instruction
// routines in Instructions.h: clients include m6502.h, which brings them all.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "CpuState.h"
#include "OpcodeMap.h"

namespace m6502 {

inline constexpr std::int32_t kInterruptThreshold = 8000;  // counted cycles per interrupt check

// The working copy that run6502's batch runs on: the processor state with pc and ea as wide as
// the host's registers, so that indexing the array with them costs no extension of a 32-bit
// value. Its own pc and ea hide the state's, which stay as they were until the batch writes its
// values back (always inside 32 bits: the fetch wraps pc, and ea is formed from bytes and pc).
// Z and N are kept as the result that set them, in zn, and C as 0 or 1 in carry, and folded into
// p only where p is read whole (a push of p, the batch's end): most instructions set them, few
// read them, and none then pays for merging a bit into p. p's own Z, N and C bits are stale
// meanwhile. The bus's handlers, which see the CpuState part, read none of these.
struct WideState : CpuState {
  std::ptrdiff_t pc = 0;  // as wide as the host's array index: 64 bits here, 32 in the browser
  std::ptrdiff_t ea = 0;
  std::uint32_t zn = 0;     // Z while its low byte is 0, N while bit 7 or bit 15 is set
  std::uint32_t carry = 0;  // C
};

// The processor over bus B. State is CpuState for every client; the batch alone runs one over
// WideState.
template <Bus B, class State = CpuState>
class Cpu6502 : public State {
  static_assert(std::derived_from<State, CpuState>);

 public:
  explicit Cpu6502(B& board) : bus(board) {}

  // The state's fields, by their names in every routine (State is a dependent base).
  using State::a, State::x, State::y, State::sp, State::p, State::pc, State::ea, State::value,
      State::sum, State::savedCarry, State::pointer, State::opcode, State::cycleCount;
  using Address = decltype(State::ea);  // the type pc and ea have here

  B& bus;  // the board (or a test bus) behind read6502/write6502
  std::array<std::int16_t, 257> cycleTable{};  // base cycles per opcode; entry 256 stays 0

  // --- Bus primitives, reset, interrupt, start-up, step and batch (this file) --------------------
  std::uint8_t read6502(Address address) { return bus.boardRead(busAddress(address), *this); }
  void write6502(Address address, std::uint8_t byte) {
    bus.write6502(busAddress(address), byte, *this);
  }
  void reset6502();
  void irq6502();
  void init6502();                    // seeds the bus's generator, if it has one, from the clock
  void init6502(std::uint64_t seed);  // the same with a given seed
  void step6502();
  void run6502(int steps);  // step6502 `steps` times, with the registers held in host registers

  // --- Addressing-mode routines (AddressingModes.h) ----------------------------------------------
  void implied6502() {}
  void immediate6502();
  void zp6502();
  void zpx6502();
  void zpy6502();
  void abs6502();
  void absx6502();
  void absy6502();
  void relative6502();
  void indirect6502();
  void indabsx6502();
  void indx6502();
  // The page rule known to the caller: the dispatch passes the opcode's own figure.
  void indy6502(bool pageCycle);
  // The page rule from the cycleTable entry of opcode. Reached only through the run-time
  // resolver, so from tests only; Resolver.RunTimeFormMatchesTheDispatchedOne holds it equal to
  // the form above.
  void indy6502();
  void indzp6502();

  // --- Resolver (AddressingModes.h) --------------------------------------------------------------
  // Runs the mode routine of an opcode. The dispatch instantiates it per opcode, so that the mode
  // is chosen at compile time.
  template <int Op>
  void addrMode6502();
  // The same chosen at run time, for tests only: the product runs addrMode6502<Op>. The test
  // Resolver.RunTimeFormMatchesTheDispatchedOne holds the two equal for every opcode.
  void addrMode6502(std::uint8_t op);

  // --- Instruction routines (Instructions.h) -----------------------------------------------------
  // Instantiated per opcode by the dispatch, so that each knows its mode and cycles without a
  // run-time lookup.
  // Laid out by hand: one routine a line, in the order of the opcode map's names.
  // clang-format off
  template <int Op> void adc6502();
  template <int Op> void and6502();
  template <int Op> void asl6502();
  void asla6502();
  void bcc6502();
  void bcs6502();
  void beq6502();
  template <int Op> void bit6502();
  void bmi6502();
  void bne6502();
  void bpl6502();
  void bra6502();
  void brk6502();
  void bvc6502();
  void bvs6502();
  void clc6502();
  void cld6502();
  void cli6502();
  void clv6502();
  template <int Op> void cmp6502();
  template <int Op> void cpx6502();
  template <int Op> void cpy6502();
  void dea6502();
  template <int Op> void dec6502();
  void dex6502();
  void dey6502();
  template <int Op> void eor6502();
  void ina6502();
  template <int Op> void inc6502();
  void inx6502();
  void iny6502();
  template <int Op> void jmp6502();
  void jsr6502();
  template <int Op> void lda6502();
  template <int Op> void ldx6502();
  template <int Op> void ldy6502();
  template <int Op> void lsr6502();
  void lsra6502();
  void nop6502() {}
  template <int Op> void ora6502();
  void pha6502();
  void php6502();
  void phx6502();
  void phy6502();
  void pla6502();
  void plp6502();
  void plx6502();
  void ply6502();
  template <int Op> void rol6502();
  void rola6502();
  template <int Op> void ror6502();
  void rora6502();
  void rti6502();
  void rts6502();
  template <int Op> void sbc6502();
  void sec6502();
  void sed6502();
  void sei6502();
  template <int Op> void sta6502();
  template <int Op> void stx6502();
  template <int Op> void sty6502();
  template <int Op> void stz6502();
  void tax6502();
  void tay6502();
  template <int Op> void trb6502();
  template <int Op> void tsb6502();
  void tsx6502();
  void txa6502();
  void txs6502();
  void tya6502();
  // clang-format on

 private:
  // An address as the bus takes it: 32 bits, which every address formed here fits, or as it is
  // for a bus that takes the batch's wide ones too.
  static auto busAddress(Address address) {
    if constexpr (WideAddressBus<B>)
      return address;
    else
      return static_cast<std::int32_t>(address);
  }

  // Straight array access: no ports, no mirror, no write protection, index not masked.
  // The index goes through unsigned, which costs nothing on the host (a negative one is never
  // formed: the fetch wraps pc first).
  std::uint8_t& mem(Address index) {
    return bus.memory[static_cast<std::make_unsigned_t<Address>>(index)];
  }
  // A little-endian word as one 16-bit load where the host is little-endian too. The array's
  // guard bytes keep index + 1 inside it.
  std::uint16_t word(Address index) {
    if constexpr (std::endian::native == std::endian::little) {
      std::uint16_t w;
      std::memcpy(&w, &mem(index), sizeof w);
      return w;
    } else {
      return static_cast<std::uint16_t>(mem(index) | (mem(index + 1) << 8));
    }
  }

  // Stack convention: push stores at 0x0100 + sp then decrements; pull increments then loads.
  void pushDirect(std::uint8_t byte) { mem(0x100 + sp--) = byte; }
  void pushBus(std::uint8_t byte) { write6502(0x100 + sp--, byte); }
  std::uint8_t pull() { return mem(0x100 + ++sp); }

  static constexpr bool kLazyFlags = std::is_same_v<State, WideState>;  // Z, N and C kept apart

  void setZN(std::uint8_t r) {
    if constexpr (kLazyFlags)
      this->zn = r;
    else
      p = static_cast<std::uint8_t>((p & ~(flag::Z | flag::N)) | kZeroNegative[r]);
  }
  // Z and N for each result byte; a load and an OR instead of a compare and shifts per result.
  static constexpr std::array<std::uint8_t, 256> kZeroNegative = [] {
    std::array<std::uint8_t, 256> t{};
    for (int r = 0; r < 256; ++r)
      t[static_cast<std::size_t>(r)] =
          static_cast<std::uint8_t>((r == 0 ? flag::Z : 0) | (r & flag::N));
    return t;
  }();
  // The same and C, given as 0 or 1: the shifts, rotates and compares set all three.
  void setZNC(std::uint8_t r, int c) {
    if constexpr (kLazyFlags) {
      this->zn = r;
      this->carry = static_cast<std::uint32_t>(c);
    } else {
      p = static_cast<std::uint8_t>((p & ~(flag::Z | flag::N | flag::C)) | kZeroNegative[r] | c);
    }
  }
  // C alone, as 0 or 1.
  int carryFlag() const {
    if constexpr (kLazyFlags)
      return static_cast<int>(this->carry);
    else
      return p & flag::C;
  }
  void setCarry(int c) {
    if constexpr (kLazyFlags)
      this->carry = static_cast<std::uint32_t>(c);
    else
      p = static_cast<std::uint8_t>((p & ~flag::C) | c);
  }
  // Z and N given apart, not by one result (BIT; TSB and TRB, which keep N).
  void setZandN(bool z, bool n) {
    if constexpr (kLazyFlags)
      this->zn = (z ? 0u : 1u) | (n ? 0x8000u : 0u);
    else
      p = static_cast<std::uint8_t>((p & ~(flag::Z | flag::N)) | (z ? flag::Z : 0) |
                                    (n ? flag::N : 0));
  }
  bool zeroFlag() const {
    if constexpr (kLazyFlags)
      return (this->zn & 0xFF) == 0;
    else
      return (p & flag::Z) != 0;
  }
  bool negativeFlag() const {
    if constexpr (kLazyFlags)
      return (this->zn & 0x8080) != 0;
    else
      return (p & flag::N) != 0;
  }
  // p as a whole, and p set as a whole (pushes and pulls of p, the batch's start and end).
  std::uint8_t status() const {
    if constexpr (kLazyFlags)
      return static_cast<std::uint8_t>((p & ~(flag::Z | flag::N | flag::C)) |
                                       (zeroFlag() ? flag::Z : 0) | (negativeFlag() ? flag::N : 0) |
                                       carryFlag());
    else
      return p;
  }
  void setStatus(std::uint8_t byte) {
    p = byte;
    if constexpr (kLazyFlags) {
      setZandN((byte & flag::Z) != 0, (byte & flag::N) != 0);
      setCarry(byte & flag::C);
    }
  }
  void takeBranch();
  template <std::uint8_t Mask, bool Set>
  void branchIf();
  void addWithCarry(std::uint8_t operand);
  void decimalCorrect();
  void compare(std::uint8_t reg);

  template <int Op>
  void execute();
  void dispatch(std::uint8_t op);  // runs execute<op>: the routine, mode and cycles of the map

  // --- Batches (run6502) -------------------------------------------------------------------------
  void wrapPc();
  void checkInterrupt();
  void runSteps(int steps);
  int stretchLength(int batchSteps) const;
  template <int Op>
  bool continueStretch(int& n) const;
  int stepsLeft = 0;  // steps of the batch not yet given to a stretch; 0 outside a batch

  template <Bus, class>
  friend class Cpu6502;  // the batch runs the routines of its working copy
};

// The most cycles one step can add (ADC/SBC (zp),Y in binary mode across a page), the longest
// stretch that the interrupt threshold allows, and the pc below which a stretch may start: from
// there its sequential fetches stay inside the array, 3 bytes a step at most.
inline constexpr int kMaxStepCycles = maxStepCycles();
inline constexpr int kMaxStretch = kInterruptThreshold / kMaxStepCycles;
inline constexpr std::uint32_t kStretchPcLimit = kMemorySize - 3 * kMaxStretch;
static_assert(kStretchPcLimit > 0x10000, "a jump's target must be a valid stretch start");

// --- Reset, interrupt, start-up ------------------------------------------------------------------

template <Bus B, class State>
void Cpu6502<B, State>::reset6502() {
  a = x = y = 0;
  pc = word(kResetVector);
  p = 0x34;   // I, B and bit 5 set; D clear
  sp = 0xFF;  // this board starts its stack at 0xFF, not 0xFD
}

template <Bus B, class State>
void Cpu6502<B, State>::irq6502() {
  // The pushes go through the bus; p is pushed as it is, bit 4 included.
  pushBus(static_cast<std::uint8_t>(pc >> 8));
  pushBus(static_cast<std::uint8_t>(pc));
  pushBus(status());
  p |= flag::I;  // D is left as it was
  pc = word(kInterruptVector);
}

template <Bus B, class State>
void Cpu6502<B, State>::init6502() {
  const auto now = std::chrono::system_clock::now().time_since_epoch().count();
  init6502(static_cast<std::uint64_t>(now));
}

template <Bus B, class State>
void Cpu6502<B, State>::init6502(std::uint64_t seed) {
  if constexpr (SeededBus<B>) bus.seedRandom(seed);
  for (std::size_t op = 0; op < 256; ++op) cycleTable[op] = kOpcodeMap[op].cycles;
}

// --- The instruction step ------------------------------------------------------------------------

// Not inlined, also not into run6502's batch, whose last step it runs.
template <Bus B, class State>
[[gnu::noinline]] void Cpu6502<B, State>::step6502() {
  wrapPc();
  opcode = mem(pc);  // straight from the array: no ports, no mirror
  dispatch(opcode);
  checkInterrupt();
}

// pc leaves the array only through a branch taken below address 0 or a run far past 0xFFFF.
// Such a fetch wraps pc into the 16-bit address space, as the processor's own 16 address lines
// would; any pc inside the array is fetched from unchanged.
template <Bus B, class State>
void Cpu6502<B, State>::wrapPc() {
  if (static_cast<std::uint32_t>(pc) >= static_cast<std::uint32_t>(kMemorySize)) [[unlikely]]
    pc &= 0xFFFF;
}

// The interrupt is requested every 8000 counted cycles; the overshoot is discarded, and a request
// that finds I set is dropped, not held pending.
template <Bus B, class State>
void Cpu6502<B, State>::checkInterrupt() {
  if (cycleCount >= kInterruptThreshold) [[unlikely]] {
    cycleCount = 0;
    if ((p & flag::I) == 0) irq6502();
  }
}

template <Bus B, class State>
void Cpu6502<B, State>::dispatch(std::uint8_t op) {
  // Laid out by hand: the 256 cases as 16 rows of 16, as the opcode map is.
  // clang-format off
#define M6502_CASE(n) \
  case n: execute<n>(); break;
#define M6502_ROW(h)                                                                       \
  M6502_CASE(h * 16 + 0x0) M6502_CASE(h * 16 + 0x1) M6502_CASE(h * 16 + 0x2)             \
  M6502_CASE(h * 16 + 0x3) M6502_CASE(h * 16 + 0x4) M6502_CASE(h * 16 + 0x5)             \
  M6502_CASE(h * 16 + 0x6) M6502_CASE(h * 16 + 0x7) M6502_CASE(h * 16 + 0x8)             \
  M6502_CASE(h * 16 + 0x9) M6502_CASE(h * 16 + 0xA) M6502_CASE(h * 16 + 0xB)             \
  M6502_CASE(h * 16 + 0xC) M6502_CASE(h * 16 + 0xD) M6502_CASE(h * 16 + 0xE)             \
  M6502_CASE(h * 16 + 0xF)
  switch (op) {
    M6502_ROW(0x0) M6502_ROW(0x1) M6502_ROW(0x2) M6502_ROW(0x3)
    M6502_ROW(0x4) M6502_ROW(0x5) M6502_ROW(0x6) M6502_ROW(0x7)
    M6502_ROW(0x8) M6502_ROW(0x9) M6502_ROW(0xA) M6502_ROW(0xB)
    M6502_ROW(0xC) M6502_ROW(0xD) M6502_ROW(0xE) M6502_ROW(0xF)
  }
#undef M6502_ROW
#undef M6502_CASE
  // clang-format on
}

// --- Dispatch: the routine and mode of the map's cell, chosen at compile time --------------------

// The step's part after the fetch: pc past the opcode, then the base cycles, then the routine.
// Done here, per opcode, so that pc moves by a constant in each case and the cycles are the map's
// figure for the opcode as a constant (the same that init6502 puts in cycleTable). They are added
// before the routine runs, so a bus access in the routine that clears the counter discards them.
template <Bus B, class State>
template <int Op>
void Cpu6502<B, State>::execute() {
  constexpr OpcodeEntry e = kOpcodeMap[Op];
  using enum Ins;
  ++pc;
  cycleCount += e.cycles;
  // Laid out by hand: one routine a line.
  // clang-format off
  if constexpr (e.routine == adc) adc6502<Op>();
  else if constexpr (e.routine == and_) and6502<Op>();
  else if constexpr (e.routine == asl) asl6502<Op>();
  else if constexpr (e.routine == asla) asla6502();
  else if constexpr (e.routine == bcc) bcc6502();
  else if constexpr (e.routine == bcs) bcs6502();
  else if constexpr (e.routine == beq) beq6502();
  else if constexpr (e.routine == bit) bit6502<Op>();
  else if constexpr (e.routine == bmi) bmi6502();
  else if constexpr (e.routine == bne) bne6502();
  else if constexpr (e.routine == bpl) bpl6502();
  else if constexpr (e.routine == bra) bra6502();
  else if constexpr (e.routine == brk) brk6502();
  else if constexpr (e.routine == bvc) bvc6502();
  else if constexpr (e.routine == bvs) bvs6502();
  else if constexpr (e.routine == clc) clc6502();
  else if constexpr (e.routine == cld) cld6502();
  else if constexpr (e.routine == cli) cli6502();
  else if constexpr (e.routine == clv) clv6502();
  else if constexpr (e.routine == cmp) cmp6502<Op>();
  else if constexpr (e.routine == cpx) cpx6502<Op>();
  else if constexpr (e.routine == cpy) cpy6502<Op>();
  else if constexpr (e.routine == dea) dea6502();
  else if constexpr (e.routine == dec) dec6502<Op>();
  else if constexpr (e.routine == dex) dex6502();
  else if constexpr (e.routine == dey) dey6502();
  else if constexpr (e.routine == eor) eor6502<Op>();
  else if constexpr (e.routine == ina) ina6502();
  else if constexpr (e.routine == inc) inc6502<Op>();
  else if constexpr (e.routine == inx) inx6502();
  else if constexpr (e.routine == iny) iny6502();
  else if constexpr (e.routine == jmp) jmp6502<Op>();
  else if constexpr (e.routine == jsr) jsr6502();
  else if constexpr (e.routine == lda) lda6502<Op>();
  else if constexpr (e.routine == ldx) ldx6502<Op>();
  else if constexpr (e.routine == ldy) ldy6502<Op>();
  else if constexpr (e.routine == lsr) lsr6502<Op>();
  else if constexpr (e.routine == lsra) lsra6502();
  else if constexpr (e.routine == nop) nop6502();
  else if constexpr (e.routine == ora) ora6502<Op>();
  else if constexpr (e.routine == pha) pha6502();
  else if constexpr (e.routine == php) php6502();
  else if constexpr (e.routine == phx) phx6502();
  else if constexpr (e.routine == phy) phy6502();
  else if constexpr (e.routine == pla) pla6502();
  else if constexpr (e.routine == plp) plp6502();
  else if constexpr (e.routine == plx) plx6502();
  else if constexpr (e.routine == ply) ply6502();
  else if constexpr (e.routine == rol) rol6502<Op>();
  else if constexpr (e.routine == rola) rola6502();
  else if constexpr (e.routine == ror) ror6502<Op>();
  else if constexpr (e.routine == rora) rora6502();
  else if constexpr (e.routine == rti) rti6502();
  else if constexpr (e.routine == rts) rts6502();
  else if constexpr (e.routine == sbc) sbc6502<Op>();
  else if constexpr (e.routine == sec) sec6502();
  else if constexpr (e.routine == sed) sed6502();
  else if constexpr (e.routine == sei) sei6502();
  else if constexpr (e.routine == sta) sta6502<Op>();
  else if constexpr (e.routine == stx) stx6502<Op>();
  else if constexpr (e.routine == sty) sty6502<Op>();
  else if constexpr (e.routine == stz) stz6502<Op>();
  else if constexpr (e.routine == tax) tax6502();
  else if constexpr (e.routine == tay) tay6502();
  else if constexpr (e.routine == trb) trb6502<Op>();
  else if constexpr (e.routine == tsb) tsb6502<Op>();
  else if constexpr (e.routine == tsx) tsx6502();
  else if constexpr (e.routine == txa) txa6502();
  else if constexpr (e.routine == txs) txs6502();
  else if constexpr (e.routine == tya) tya6502();
  else static_assert(e.routine == tya, "opcode map names a routine without a dispatch");
  // clang-format on
}

// --- Batches -------------------------------------------------------------------------------------

// The last step of a batch runs as step6502 on this object, which leaves opcode as a single step
// does; the others run in runSteps.
template <Bus B, class State>
void Cpu6502<B, State>::run6502(int steps) {
  if (steps <= 0) return;
  runSteps(steps - 1);
  step6502();
}

// The steps of a batch run in stretches that need neither the fetch's pc check nor the interrupt
// check: a stretch is at most as long as the cycles left before the threshold allow (no step adds
// more than kMaxStepCycles, and the bus only ever clears the counter), and it starts below
// kStretchPcLimit, from where its sequential fetches cannot reach the end of the array. The only
// other way out, a taken branch, ends the stretch where its target is not below that limit. Near
// the threshold or the end of the array a stretch is one step long: step6502 exactly.
//
// The registers are char-sized, so every store into them or into memory may alias every other
// field, and the compiler would write each one back to this object and reload it around every
// access. A working copy that lives only here keeps them in host registers across the whole
// batch; the board's handlers see that copy, through the state they are passed, while it runs.
// flatten inlines the routines and modes and the bus's inline handlers into the loop, so that a
// step pays for no call. Inside the batch nothing reads opcode (each routine knows its own), so
// the copy does not keep it.
//
// Inside a stretch each opcode's case ends in a dispatch of its own, a jump through a table of the
// cases' labels, rather than in a jump back to one shared switch: the host then predicts each
// opcode's successor from where it stands, and the step costs no bounds check of the opcode. The
// table and the cases are the opcode map's 256 cells in its order, each running execute<op>.
// Taking a label's address is a GNU extension, which GCC and Clang both have.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
template <Bus B, class State>
[[gnu::flatten]] void Cpu6502<B, State>::runSteps(int steps) {
  // Laid out by hand: the 256 labels and cases as 16 rows of 16, as the opcode map is.
  // clang-format off
#define M6502_ROW(h, item)                                                                 \
  item(h, 0) item(h, 1) item(h, 2) item(h, 3) item(h, 4) item(h, 5) item(h, 6) item(h, 7)  \
  item(h, 8) item(h, 9) item(h, A) item(h, B) item(h, C) item(h, D) item(h, E) item(h, F)
#define M6502_GRID(item)                                                                   \
  M6502_ROW(0, item) M6502_ROW(1, item) M6502_ROW(2, item) M6502_ROW(3, item)              \
  M6502_ROW(4, item) M6502_ROW(5, item) M6502_ROW(6, item) M6502_ROW(7, item)              \
  M6502_ROW(8, item) M6502_ROW(9, item) M6502_ROW(A, item) M6502_ROW(B, item)              \
  M6502_ROW(C, item) M6502_ROW(D, item) M6502_ROW(E, item) M6502_ROW(F, item)
#define M6502_LABEL(h, l) &&op##h##l,
#define M6502_CASE(h, l)                                       \
  op##h##l:                                                    \
    live.template execute<0x##h##l>();                         \
    if (!live.template continueStretch<0x##h##l>(n)) goto stretchEnd; \
    goto *cases[live.mem(live.pc)];
  static constexpr const void* kCases[256] = {M6502_GRID(M6502_LABEL)};
  // clang-format on
  // A copy of the table in this frame, reached from the stack pointer: the table itself would
  // have its address formed again before every dispatch, or hold a register of its own.
  std::array<const void*, 256> cases;
  std::memcpy(cases.data(), kCases, sizeof kCases);
  Cpu6502<B, WideState> live(bus);
  static_cast<CpuState&>(live) = *this;
  live.pc = pc;
  live.ea = ea;
  live.setStatus(p);
  // The batch's count lives in this object, not in the working copy: read and written once a
  // stretch, it leaves a host register to the stretch's own count n, which every step tests.
  stepsLeft = steps;
  while (stepsLeft > 0) {
    live.wrapPc();  // the fetch's pc check, once per stretch
    int n = live.stretchLength(stepsLeft);
    stepsLeft -= n;
    goto* cases[live.mem(live.pc)];
    M6502_GRID(M6502_CASE)
  stretchEnd:
    stepsLeft += n;  // the steps of a stretch that a branch cut short go back to the batch
    live.checkInterrupt();
  }
  static_cast<CpuState&>(*this) = live;
  pc = static_cast<std::int32_t>(live.pc);
  ea = static_cast<std::int32_t>(live.ea);
  p = live.status();
#undef M6502_CASE
#undef M6502_LABEL
#undef M6502_GRID
#undef M6502_ROW
}
#pragma GCC diagnostic pop

template <Bus B, class State>
int Cpu6502<B, State>::stretchLength(int batchSteps) const {
  if (static_cast<std::uint32_t>(pc) >= kStretchPcLimit) return 1;
  const std::int64_t headroom = std::int64_t{kInterruptThreshold} - 1 - cycleCount;
  const std::int64_t n =
      std::min<std::int64_t>({headroom / kMaxStepCycles, kMaxStretch, batchSteps});
  return n < 1 ? 1 : static_cast<int>(n);
}

// Counts a step of the stretch, whose steps left are n, and says whether the next may follow in
// it. A branch is the one control transfer that can take pc out of the array (all others load a
// 16-bit address), so after a branch a pc not below the limit ends the stretch.
template <Bus B, class State>
template <int Op>
bool Cpu6502<B, State>::continueStretch(int& n) const {
  --n;
  if constexpr (kOpcodeMap[Op].mode == Mode::rel) {
    if (static_cast<std::uint32_t>(pc) >= kStretchPcLimit) [[unlikely]]
      return false;
  }
  return n > 0;
}

}  // namespace m6502
