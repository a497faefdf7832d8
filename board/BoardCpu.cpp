// The core over the board, compiled once for every client of vorlix.h.
#include "vorlix.h"

template class m6502::Cpu6502<vorlix::Board>;
