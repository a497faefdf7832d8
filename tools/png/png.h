// Saving and loading an ImageSurface as a PNG file (Qt's QImage); for tests and tools.
#pragma once

#include <filesystem>

#include "vorlix.h"

// Writes the surface as a 240 x 256 RGB PNG; false when the file cannot be written.
bool savePng(const vorlix::ImageSurface& surface, const std::filesystem::path& file);
// Plots every pixel of a 240 x 256 PNG onto the surface (its counters then reset); false when the
// file cannot be read or has another size, and the surface is left unchanged.
bool loadPng(const std::filesystem::path& file, vorlix::ImageSurface& surface);
