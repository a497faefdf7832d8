// The assembler's symbols and source lines, read from the debug-info file that ld65 writes with
// --dbgfile (version 2.0: one record a line, a record name, a tab, then comma-separated key=value
// pairs). Answers address -> file, line and nearest label; symbol -> value; source line ->
// addresses (DebugInfo.cpp). A file that is damaged or of another kind is refused with the reason.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorlix {

// The name the ROM builds give the file, beside the six ROM files of a set.
inline constexpr const char* kDebugInfoFile = "zarnoket.dbg";
inline constexpr std::size_t kMaxDebugInfoFile = std::size_t{16} << 20;  // larger files are refused

struct SourceLine {
  std::string file;  // as the file names it (ld65 writes the path the assembler was given)
  int line = 0;      // 1-based
};

struct Symbol {
  std::string name;  // a cheap local is named after its label: "irq@low"
  std::int32_t value = 0;
  std::int32_t size = 0;  // bytes, where the assembler knows them; 0 otherwise
  bool label = false;     // an address in the program (type lab), not a constant (equ)
};

// A source line that code came from, and the first address of each piece of code it made.
struct LineAddresses {
  SourceLine line;  // the line asked for, or the next one of the file that made code
  std::vector<std::int32_t> addresses;
};

class DebugInfo {
 public:
  // Reads text as a debug-info file; the fault says why it is refused ("line 12: ...").
  struct Read;
  static Read parse(std::string_view text);
  static Read readFile(const std::filesystem::path& file);
  // The debug-info file of a ROM folder: kDebugInfoFile there; nothing when there is none.
  static std::optional<std::filesystem::path> findBeside(const std::filesystem::path& romFolder);

  // The source line that made the byte at address; a line of the file itself rather than one
  // of a macro's expansion where both made it.
  std::optional<SourceLine> lineAt(std::int32_t address) const;
  // The nearest label at or below address, and how far past it address is.
  struct Nearest {
    const Symbol* symbol = nullptr;
    std::int32_t offset = 0;
  };
  Nearest labelAt(std::int32_t address) const;
  // "main_loop" or "main_loop+3"; empty where no label is at or below address.
  std::string describe(std::int32_t address) const;
  // A symbol by name ("irq", "irq@low", or "@low" where only one label has a local of that name).
  const Symbol* symbol(std::string_view name) const;
  // The addresses a breakpoint on file:line stops at. file matches the full name, a path ending
  // in it, or its base name. A line that made no code moves to the next one that did (at most
  // kLineSearch lines on); nothing when there is none or no such file.
  static constexpr int kLineSearch = 32;
  std::optional<LineAddresses> addressesOf(std::string_view file, int line) const;

  const std::vector<std::string>& files() const { return fileNames; }
  const std::vector<Symbol>& symbols() const { return syms; }

 private:
  struct Line {
    int file = 0;
    int line = 0;
    bool macro = false;
    std::vector<std::int32_t> starts;  // absolute start of each span
  };
  std::vector<std::string> fileNames;
  std::vector<Symbol> syms;  // sorted by name
  std::vector<Line> lines;
  std::vector<int> labelsByValue;    // indices into syms of the labels, by value
  std::vector<std::int32_t> lineOf;  // per address 0x0000-0xFFFF: index into lines, or -1
  int fileIndex(std::string_view name) const;
};

struct DebugInfo::Read {
  std::optional<std::string> fault;
  DebugInfo info;
};

}  // namespace vorlix
