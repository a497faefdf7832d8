// Saving and loading an ImageSurface as a PNG file (Qt's QImage); for tests and tools.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "vorlix.h"

// Writes the surface as a 240 x 256 RGB PNG through writeFileBytes (a failed write leaves no
// file and an earlier one as it was); the reason when it cannot be written.
[[nodiscard]] std::optional<std::string> savePng(const vorlix::ImageSurface& surface,
                                                 const std::filesystem::path& file);
// Plots every pixel of a 240 x 256 PNG onto the surface (its counters then reset); false when the
// file cannot be read or has another size, and the surface is left unchanged.
bool loadPng(const std::filesystem::path& file, vorlix::ImageSurface& surface);
