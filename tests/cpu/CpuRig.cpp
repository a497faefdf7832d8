// The core over the recording bus, compiled once for all the core's tests.
#include "CpuRig.h"

template class m6502::Cpu6502<m6502::test::RecordingBus>;
