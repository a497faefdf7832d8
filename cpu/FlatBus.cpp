// The core over the flat bus, compiled once for every client of FlatBus.h.
#include "FlatBus.h"

template class m6502::Cpu6502<m6502::FlatBus>;
