// The 65C02 core's one entry point for its clients: the processor object Cpu6502<Bus> over any
// Bus, with every routine it runs.
#pragma once

#include "AddressingModes.h"  // the 14 mode routines and the resolver addrMode6502
#include "Cpu6502.h"          // Cpu6502: bus access, reset, interrupt, start-up, step, batch
#include "CpuState.h"         // CpuState, Memory, flags, vectors, the Bus concept
#include "Instructions.h"     // the 70 instruction routines
#include "OpcodeMap.h"        // kOpcodeMap and its checked facts
