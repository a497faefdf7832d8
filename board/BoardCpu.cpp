// The core over the board, compiled once for every client of vorlix.h.
#include "vorlix.h"

// The core reads its vectors at addresses of its own; the board's map must name the same two.
static_assert(m6502::kResetVector == vorlix::kResetVector);
static_assert(m6502::kInterruptVector == vorlix::kInterruptVector);

template class m6502::Cpu6502<vorlix::Board>;
