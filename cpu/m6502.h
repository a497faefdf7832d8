// The 65C02 core's public header: the processor object Cpu6502<Bus> over any Bus.
#pragma once

#include "CpuState.h"     // CpuState, Memory, flags, the Bus concept
#include "Cpu6502.h"      // Cpu6502: bus access, reset, interrupt, step, addressing modes
#include "OpcodeMap.h"    // kOpcodeMap and its checked facts
#include "Instructions.h" // resolver and instruction routines
