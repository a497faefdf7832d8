// The opcode map: for each of the 256 opcode values its instruction routine, its addressing mode
// and its base cycles. The one table of the core; the dispatch (step6502), the resolver
// (addrMode6502) and cycleTable (init6502) are all derived from it.
#pragma once

#include <array>
#include <cstdint>

namespace m6502 {

// Laid out by hand: the names packed in rows, as the map below uses them.
// clang-format off

// The 14 addressing-mode routines, by their short names.
enum class Mode : std::uint8_t {
  implied, imm, zp, zpx, zpy, abs, absx, absy, rel, ind, indabsx, indx, indy, indzp
};

// The 70 instruction routines (`and_` because `and` is a C++ keyword).
enum class Ins : std::uint8_t {
  adc, and_, asl, asla, bcc, bcs, beq, bit, bmi, bne, bpl, bra, brk, bvc, bvs, clc, cld, cli,
  clv, cmp, cpx, cpy, dea, dec, dex, dey, eor, ina, inc, inx, iny, jmp, jsr, lda, ldx, ldy,
  lsr, lsra, nop, ora, pha, php, phx, phy, pla, plp, plx, ply, rol, rola, ror, rora, rti, rts,
  sbc, sec, sed, sei, sta, stx, sty, stz, tax, tay, trb, tsb, tsx, txa, txs, tya
};
// clang-format on

struct OpcodeEntry {
  Ins routine;
  Mode mode;
  std::int16_t cycles;
};

// This board's processor has its own cycle figures: immediate operands cost 3 (BIT #imm 2),
// zero-page STA/STX/STY 2, (zp) 3, TSB/TRB 3 and 4, JMP (abs) 5. They are what the programs were
// timed against; do not "correct" them to stock 65C02 values.
// Laid out by hand: one row per high nibble, one column per low nibble.
// clang-format off
inline constexpr std::array<OpcodeEntry, 256> kOpcodeMap = [] {
  using enum Ins;
  using enum Mode;
  constexpr Mode _ = implied;
  return std::array<OpcodeEntry, 256>{{
  //        x0               x1               x2               x3            x4               x5              x6               x7            x8            x9               xA            xB            xC                   xD               xE               xF
  /* 0x */ {brk,_,7},       {ora,indx,6},    {nop,_,2},       {nop,_,2},    {tsb,zp,3},      {ora,zp,3},     {asl,zp,5},      {nop,_,2},    {php,_,3},    {ora,imm,3},     {asla,_,2},   {nop,_,2},    {tsb,abs,4},         {ora,abs,4},     {asl,abs,6},     {nop,_,2},
  /* 1x */ {bpl,rel,2},     {ora,indy,5},    {ora,indzp,3},   {nop,_,2},    {trb,zp,3},      {ora,zpx,4},    {asl,zpx,6},     {nop,_,2},    {clc,_,2},    {ora,absy,4},    {ina,_,2},    {nop,_,2},    {trb,abs,4},         {ora,absx,4},    {asl,absx,7},    {nop,_,2},
  /* 2x */ {jsr,abs,6},     {and_,indx,6},   {nop,_,2},       {nop,_,2},    {bit,zp,3},      {and_,zp,3},    {rol,zp,5},      {nop,_,2},    {plp,_,4},    {and_,imm,3},    {rola,_,2},   {nop,_,2},    {bit,abs,4},         {and_,abs,4},    {rol,abs,6},     {nop,_,2},
  /* 3x */ {bmi,rel,2},     {and_,indy,5},   {and_,indzp,3},  {nop,_,2},    {bit,zpx,4},     {and_,zpx,4},   {rol,zpx,6},     {nop,_,2},    {sec,_,2},    {and_,absy,4},   {dea,_,2},    {nop,_,2},    {bit,absx,4},        {and_,absx,4},   {rol,absx,7},    {nop,_,2},
  /* 4x */ {rti,_,6},       {eor,indx,6},    {nop,_,2},       {nop,_,2},    {nop,_,2},       {eor,zp,3},     {lsr,zp,5},      {nop,_,2},    {pha,_,3},    {eor,imm,3},     {lsra,_,2},   {nop,_,2},    {jmp,abs,3},         {eor,abs,4},     {lsr,abs,6},     {nop,_,2},
  /* 5x */ {bvc,rel,2},     {eor,indy,5},    {eor,indzp,3},   {nop,_,2},    {nop,_,2},       {eor,zpx,4},    {lsr,zpx,6},     {nop,_,2},    {cli,_,2},    {eor,absy,4},    {phy,_,3},    {nop,_,2},    {nop,_,2},           {eor,absx,4},    {lsr,absx,7},    {nop,_,2},
  /* 6x */ {rts,_,6},       {adc,indx,6},    {nop,_,2},       {nop,_,2},    {stz,zp,3},      {adc,zp,3},     {ror,zp,5},      {nop,_,2},    {pla,_,4},    {adc,imm,3},     {rora,_,2},   {nop,_,2},    {jmp,ind,5},         {adc,abs,4},     {ror,abs,6},     {nop,_,2},
  /* 7x */ {bvs,rel,2},     {adc,indy,5},    {adc,indzp,3},   {nop,_,2},    {stz,zpx,4},     {adc,zpx,4},    {ror,zpx,6},     {nop,_,2},    {sei,_,2},    {adc,absy,4},    {ply,_,4},    {nop,_,2},    {jmp,indabsx,6},     {adc,absx,4},    {ror,absx,7},    {nop,_,2},
  /* 8x */ {bra,rel,2},     {sta,indx,6},    {nop,_,2},       {nop,_,2},    {sty,zp,2},      {sta,zp,2},     {stx,zp,2},      {nop,_,2},    {dey,_,2},    {bit,imm,2},     {txa,_,2},    {nop,_,2},    {sty,abs,4},         {sta,abs,4},     {stx,abs,4},     {nop,_,2},
  /* 9x */ {bcc,rel,2},     {sta,indy,6},    {sta,indzp,3},   {nop,_,2},    {sty,zpx,4},     {sta,zpx,4},    {stx,zpy,4},     {nop,_,2},    {tya,_,2},    {sta,absy,5},    {txs,_,2},    {nop,_,2},    {stz,abs,4},         {sta,absx,5},    {stz,absx,5},    {nop,_,2},
  /* Ax */ {ldy,imm,3},     {lda,indx,6},    {ldx,imm,3},     {nop,_,2},    {ldy,zp,3},      {lda,zp,3},     {ldx,zp,3},      {nop,_,2},    {tay,_,2},    {lda,imm,3},     {tax,_,2},    {nop,_,2},    {ldy,abs,4},         {lda,abs,4},     {ldx,abs,4},     {nop,_,2},
  /* Bx */ {bcs,rel,2},     {lda,indy,5},    {lda,indzp,3},   {nop,_,2},    {ldy,zpx,4},     {lda,zpx,4},    {ldx,zpy,4},     {nop,_,2},    {clv,_,2},    {lda,absy,4},    {tsx,_,2},    {nop,_,2},    {ldy,absx,4},        {lda,absx,4},    {ldx,absy,4},    {nop,_,2},
  /* Cx */ {cpy,imm,3},     {cmp,indx,6},    {nop,_,2},       {nop,_,2},    {cpy,zp,3},      {cmp,zp,3},     {dec,zp,5},      {nop,_,2},    {iny,_,2},    {cmp,imm,3},     {dex,_,2},    {nop,_,2},    {cpy,abs,4},         {cmp,abs,4},     {dec,abs,6},     {nop,_,2},
  /* Dx */ {bne,rel,2},     {cmp,indy,5},    {cmp,indzp,3},   {nop,_,2},    {nop,_,2},       {cmp,zpx,4},    {dec,zpx,6},     {nop,_,2},    {cld,_,2},    {cmp,absy,4},    {phx,_,3},    {nop,_,2},    {nop,_,2},           {cmp,absx,4},    {dec,absx,7},    {nop,_,2},
  /* Ex */ {cpx,imm,3},     {sbc,indx,6},    {nop,_,2},       {nop,_,2},    {cpx,zp,3},      {sbc,zp,3},     {inc,zp,5},      {nop,_,2},    {inx,_,2},    {sbc,imm,3},     {nop,_,2},    {nop,_,2},    {cpx,abs,4},         {sbc,abs,4},     {inc,abs,6},     {nop,_,2},
  /* Fx */ {beq,rel,2},     {sbc,indy,5},    {sbc,indzp,3},   {nop,_,2},    {nop,_,2},       {sbc,zpx,4},    {inc,zpx,6},     {nop,_,2},    {sed,_,2},    {sbc,absy,4},    {plx,_,4},    {nop,_,2},    {nop,_,2},           {sbc,absx,4},    {inc,absx,7},    {nop,_,2},
  }};
}();
// clang-format on

// --- Facts of the map, checked when the core is compiled ---------------------------------------

constexpr int countMode(Mode m) {
  int n = 0;
  for (const auto& e : kOpcodeMap) n += e.mode == m ? 1 : 0;
  return n;
}
constexpr int countRoutine(Ins r) {
  int n = 0;
  for (const auto& e : kOpcodeMap) n += e.routine == r ? 1 : 0;
  return n;
}

static_assert(countMode(Mode::implied) == 113);
static_assert(countMode(Mode::zp) == 24);
static_assert(countMode(Mode::zpx) == 18);
static_assert(countMode(Mode::zpy) == 2);
static_assert(countMode(Mode::abs) == 26);
static_assert(countMode(Mode::absx) == 17);
static_assert(countMode(Mode::absy) == 9);
static_assert(countMode(Mode::imm) == 12);
static_assert(countMode(Mode::rel) == 9);
static_assert(countMode(Mode::indx) == 8);
static_assert(countMode(Mode::indy) == 8);
static_assert(countMode(Mode::indzp) == 8);
static_assert(countMode(Mode::ind) == 1);
static_assert(countMode(Mode::indabsx) == 1);
static_assert(countRoutine(Ins::nop) == 79);

constexpr bool nopsAreOneByteTwoCycles() {
  for (const auto& e : kOpcodeMap)
    if (e.routine == Ins::nop && (e.mode != Mode::implied || e.cycles != 2)) return false;
  return true;
}
static_assert(nopsAreOneByteTwoCycles());

// The (zp),Y page rule adds a cycle only where the entry is 5: exactly the seven reads.
constexpr bool onlyIndyReadsCostFive() {
  int fives = 0;
  for (int op = 0; op < 256; ++op) {
    const auto& e = kOpcodeMap[static_cast<std::size_t>(op)];
    if (e.mode != Mode::indy) continue;
    if (e.cycles == 5) ++fives;
    if ((e.cycles == 5) == (e.routine == Ins::sta)) return false;
  }
  return fives == 7;
}
static_assert(onlyIndyReadsCostFive());
static_assert(kOpcodeMap[0x00].cycles == 7 && kOpcodeMap[0x69].cycles == 3);
static_assert(kOpcodeMap[0x85].cycles == 2 && kOpcodeMap[0x64].cycles == 3);
static_assert(kOpcodeMap[0x89].cycles == 2 && kOpcodeMap[0x6C].cycles == 5);
static_assert(kOpcodeMap[0x91].cycles == 6 && kOpcodeMap[0xB1].cycles == 5);

// The most cycles one instruction adds to the counter: its base figure plus the extras that its
// routine adds, one for a taken branch, one for ADC and SBC in binary mode and one for a page
// crossing of the (zp),Y reads. The batched run relies on this bound.
constexpr int maxStepCycles() {
  int most = 0;
  for (const auto& e : kOpcodeMap) {
    int extra = e.mode == Mode::rel ? 1 : 0;
    if (e.routine == Ins::adc || e.routine == Ins::sbc) ++extra;
    if (e.mode == Mode::indy && e.cycles == 5) ++extra;
    most = e.cycles + extra > most ? e.cycles + extra : most;
  }
  return most;
}
static_assert(maxStepCycles() == 7);

// Operand bytes that each mode consumes (the relative mode's single byte included).
constexpr int operandBytes(Mode m) {
  switch (m) {
    case Mode::implied:
      return 0;
    case Mode::abs:
    case Mode::absx:
    case Mode::absy:
    case Mode::ind:
    case Mode::indabsx:
      return 2;
    default:
      return 1;
  }
}

}  // namespace m6502
