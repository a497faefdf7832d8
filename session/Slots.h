// What a state slot is, for every front: nine saved states per ROM set, as files "slot-1.vstate"
// to "slot-9.vstate" in a folder named after the ROM set's hash (16 hexadecimal digits), under a
// root that each front chooses (the window: the user's data folder). What a slot holds is a state
// file (MachineState.h), read without a machine by readStateInfo.
#pragma once

#include <cstdint>
#include <string>

#include "Hash.h"

namespace vorlix {

inline constexpr int kStateSlots = 9;

// The folder of a ROM set's slots, below the root.
inline std::string slotFolderName(std::uint64_t romSetHash) {
  return hashText(romSetHash);
}
// A slot's file in that folder; slot 1 to kStateSlots.
inline std::string slotFileName(int slot) {
  return "slot-" + std::to_string(slot) + ".vstate";
}

}  // namespace vorlix
