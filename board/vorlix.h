// The board module vorlix: the Zarnoket board's address space and memory map, ROM loading,
// graphics decoding and rendering (Board), and the headless machine that owns a board and its
// processor and runs frames (Machine). No window type is known here: the picture is drawn on a
// PictureSurface that each client supplies.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "m6502.h"

namespace vorlix {

// --- Picture surface: what the renderer draws on ------------------------------------------------

inline constexpr int kScreenWidth = 240;
inline constexpr int kScreenHeight = 256;

class PictureSurface {
 public:
  virtual ~PictureSurface() = default;
  // Sets pixel (x, y) to a colour packed as red + 256 * green + 65536 * blue.
  virtual void plot(int x, int y, std::uint32_t colour) = 0;
  // Makes what was plotted visible; called once per rendered frame.
  virtual void refresh() = 0;
  // Erases the whole picture to black.
  virtual void clearToBlack() = 0;
};

// --- Board ---------------------------------------------------------------------------------------

// Defined by the board helper's work; see board/Board.h.

}  // namespace vorlix
