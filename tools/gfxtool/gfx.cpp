#include "gfx.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <vector>

namespace gfx {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    std::size_t j = i;
    while (j < s.size() && !std::isspace(static_cast<unsigned char>(s[j]))) ++j;
    if (j > i) out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool isIdentifier(std::string_view s) {
  if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
  for (char ch : s) {
    if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '_')) return false;
  }
  return true;
}

std::optional<int> parseNumber(std::string_view s) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  int n = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n, base);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return n;
}

bool isSpriteTile(int t) {
  return t % 2 == 0 && ((t >= 0 && t <= 62) || (t >= 128 && t <= 190));
}

struct Lines {
  std::string_view text;
  std::size_t pos = 0;
  int number = 0;
  bool next(std::string_view& line) {
    if (pos >= text.size()) return false;
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    ++number;
    return true;
  }
};

}  // namespace

std::optional<std::string> parseDrawing(std::string_view text, const std::string& fileName,
                                        Sheet& sheet) {
  Lines lines{text};
  auto fail = [&](const std::string& message) {
    return fileName + ":" + std::to_string(lines.number) + ": " + message;
  };
  std::string_view line;
  while (lines.next(line)) {
    std::string_view body = trim(line);
    if (body.empty() || body.front() == '#') continue;
    std::vector<std::string_view> w = words(body.substr(0, body.find('#')));
    bool sprite = w[0] == "sprite";
    if (!sprite && w[0] != "tile") {
      return fail("expected 'tile <n> [name]' or 'sprite <n> [name]', found '" + std::string(w[0]) +
                  "'");
    }
    if (w.size() < 2 || w.size() > 3) {
      return fail("expected '" + std::string(w[0]) + " <n> [name]'");
    }
    std::optional<int> n = parseNumber(w[1]);
    if (!n || *n < 0 || *n >= kTiles) {
      return fail("tile number '" + std::string(w[1]) + "' is not 0 to 255");
    }
    if (sprite && !isSpriteTile(*n)) {
      return fail("sprite " + std::to_string(*n) +
                  ": a sprite starts at an even tile in 0 to 62 or 128 to 190");
    }
    const int first = *n;
    const int count = sprite ? 2 : 1;
    for (int t = first; t < first + count; ++t) {
      if (sheet.drawn[t]) {
        return fail("tile " + std::to_string(t) + " is already drawn at " + sheet.origin[t]);
      }
    }
    if (w.size() == 3) {
      std::string name(w[2]);
      if (!isIdentifier(name)) return fail("name '" + name + "' is not an identifier");
      auto& names = sprite ? sheet.spriteNames : sheet.tileNames;
      if (sheet.tileNames.count(name) || sheet.spriteNames.count(name)) {
        return fail("name '" + name + "' is already used");
      }
      names[name] = first;
    }
    const std::string origin = fileName + ":" + std::to_string(lines.number);
    const std::size_t width = 8 * static_cast<std::size_t>(count);
    for (int r = 0; r < 8; ++r) {
      if (!lines.next(line)) {
        return fail("drawing of tile " + std::to_string(first) + " ends after " +
                    std::to_string(r) + " of 8 rows");
      }
      std::string_view row = trim(line);
      std::size_t cut = row.find_first_of(" \t");
      if (cut != std::string_view::npos) {
        std::string_view rest = trim(row.substr(cut));
        if (!rest.empty() && rest.front() != '#') {
          return fail("unexpected text after the pixels of row " + std::to_string(r));
        }
        row = row.substr(0, cut);
      }
      if (row.size() != width) {
        return fail("row " + std::to_string(r) + " has " + std::to_string(row.size()) +
                    " pixels, " + std::to_string(width) + " expected");
      }
      for (std::size_t c = 0; c < width; ++c) {
        char ch = row[c];
        int colour = ch == '.' ? 0 : ch - '0';
        if (colour < 0 || colour > 3) {
          return fail(std::string("pixel '") + ch + "' in row " + std::to_string(r) +
                      " is not '.', '0', '1', '2' or '3'");
        }
        const int t = first + static_cast<int>(c / 8);
        sheet.pixels[t][r][c % 8] = static_cast<std::uint8_t>(colour);
      }
    }
    for (int t = first; t < first + count; ++t) {
      sheet.drawn[t] = true;
      sheet.origin[t] = origin;
    }
  }
  return std::nullopt;
}

Planes encodePlanes(const Sheet& sheet) {
  Planes planes;
  for (int t = 0; t < kTiles; ++t) {
    for (int c = 0; c < 8; ++c) {
      std::uint8_t low = 0;
      std::uint8_t high = 0;
      for (int r = 0; r < 8; ++r) {
        const std::uint8_t colour = sheet.pixels[t][r][c];
        low = static_cast<std::uint8_t>(low | ((colour & 1) << r));
        high = static_cast<std::uint8_t>(high | (((colour >> 1) & 1) << r));
      }
      planes.low[8 * t + c] = low;
      planes.high[8 * t + c] = high;
    }
  }
  return planes;
}

std::uint8_t playfieldCode(int tile) {
  return static_cast<std::uint8_t>((tile & 0x3F) | (tile >= 192 ? 0x40 : 0x00));
}

std::uint8_t spriteCode(int leftTile) {
  return static_cast<std::uint8_t>((leftTile & 0x3E) | (leftTile >= 128 ? 1 : 0));
}

std::string symbolInclude(const Sheet& sheet) {
  std::string out = "; Made by gfxtool from the drawings; do not edit.\n";
  char buffer[96];
  for (const auto& [name, tile] : sheet.tileNames) {
    const bool onPlayfield = (tile >= 64 && tile <= 127) || tile >= 192;
    if (!onPlayfield) continue;
    std::snprintf(buffer, sizeof buffer, "PF_%s = $%02X\n", name.c_str(), playfieldCode(tile));
    out += buffer;
  }
  for (const auto& [name, tile] : sheet.spriteNames) {
    std::snprintf(buffer, sizeof buffer, "SP_%s = $%02X\n", name.c_str(), spriteCode(tile));
    out += buffer;
  }
  return out;
}

}  // namespace gfx
