// gfxtool: turns drawing files into the two graphics ROM images of a ROM set.
//
//   gfxtool <out-folder> [--symbols <file.inc>] <drawing>...
//
// Writes "zarnoket.106" (low bit plane) and "zarnoket.107" (high bit plane) into out-folder and,
// with --symbols, an assembler include naming the codes of the named blocks. A malformed drawing
// is reported as "file:line: message" and nothing is written.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "gfx.h"

namespace {

bool writeFile(const std::string& path, const char* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data, static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2) {
    std::cerr << "usage: gfxtool <out-folder> [--symbols <file.inc>] <drawing>...\n";
    return 2;
  }
  const std::string outFolder = args[0];
  std::string symbols;
  std::vector<std::string> drawings;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--symbols" && i + 1 < args.size()) {
      symbols = args[++i];
    } else {
      drawings.push_back(args[i]);
    }
  }
  gfx::Sheet sheet;
  for (const std::string& name : drawings) {
    std::ifstream in(name, std::ios::binary);
    if (!in) {
      std::cerr << name << ": cannot be read\n";
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (auto error = gfx::parseDrawing(text.str(), name, sheet)) {
      std::cerr << *error << "\n";
      return 1;
    }
  }
  const gfx::Planes planes = gfx::encodePlanes(sheet);
  const std::string low = outFolder + "/zarnoket.106";
  const std::string high = outFolder + "/zarnoket.107";
  if (!writeFile(low, reinterpret_cast<const char*>(planes.low.data()), planes.low.size()) ||
      !writeFile(high, reinterpret_cast<const char*>(planes.high.data()), planes.high.size())) {
    std::cerr << outFolder << ": cannot write the graphics images\n";
    return 1;
  }
  if (!symbols.empty()) {
    const std::string text = gfx::symbolInclude(sheet);
    if (!writeFile(symbols, text.data(), text.size())) {
      std::cerr << symbols << ": cannot be written\n";
      return 1;
    }
  }
  return 0;
}
