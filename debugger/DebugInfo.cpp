// Reading ld65's debug-info file: the records kept (file, seg, span, line, sym) are checked as
// they are read and their references once all are in, so that a damaged file is refused whole.
#include "DebugInfo.h"

#include <algorithm>
#include <charconv>
#include <map>

#include "Files.h"

namespace vorlix {

namespace {

// Turns the text of a debug-info file into tables that map addresses to source lines and labels,
// and answers lookups on them in both directions. Parsing gathers raw records keyed by their ids,
// then resolves those ids into dense indexes and absolute addresses, so a record may refer to one
// that comes later in the text. The lookups rely on what the end of parsing sets up: symbols
// sorted by name, label indexes sorted by value, and one line index per address. A fault returns
// its message together with an empty DebugInfo.
constexpr std::int32_t kAddressSpace = 0x10000;  // what ld65 places code in

// Both views point into the text being parsed, so a Field is usable only as long as that text is;
// whatever outlives the parse is copied into a std::string.
struct Field {
  std::string_view key;
  std::string_view value;  // quotes removed
};

// key=value pairs separated by commas; a quoted value may hold commas.
std::optional<std::string> splitFields(std::string_view text, std::vector<Field>& out) {
  // The caller reuses one vector for successive records, so the fields of the previous record must
  // go first.
  out.clear();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t equals = text.find('=', at);
    if (equals == std::string_view::npos) return "a field without '='";
    Field field{text.substr(at, equals - at), {}};
    std::size_t next = equals + 1;
    if (next < text.size() && text[next] == '"') {
      const std::size_t close = text.find('"', next + 1);
      if (close == std::string_view::npos) return "a quote that is not closed";
      field.value = text.substr(next + 1, close - next - 1);
      next = close + 1;
      if (next < text.size() && text[next] != ',') return "text after a quoted value";
    } else {
      const std::size_t comma = std::min(text.find(',', next), text.size());
      field.value = text.substr(next, comma - next);
      next = comma;
    }
    out.push_back(field);
    // Steps over the comma. In id=0,name="a,b" the first value ends at the comma at 4 and the next
    // key starts at 5. A trailing comma puts `at` at the end of the text and is accepted, as is an
    // empty text, which gives no fields.
    at = next + 1;
  }
  return {};
}

// Reads decimal, or hexadecimal after 0x, and succeeds only if the whole text is used up: "0x1F"
// gives 31, while "12z", an empty text and a value too big for 64 bits fail. A leading minus is
// accepted, so callers that need a non-negative number check for it themselves.
bool number(std::string_view text, std::int64_t& out) {
  int base = 10;
  // A bare "0x" is too short for this branch; it is read as decimal, stops at the x and fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return error == std::errc() && end == text.data() + text.size();
}

struct Record {
  std::vector<Field> fields;
  // Returns the first field with that key, or null. The pointer goes stale when the fields are
  // split anew for the next record.
  const Field* find(std::string_view key) const {
    for (const Field& f : fields)
      if (f.key == key) return &f;
    return nullptr;
  }
};

// `start` is an offset within the segment `seg`; it becomes an address only once the segment's own
// start is added after all records are read.
struct Span {
  std::int64_t seg = 0;
  std::int64_t start = 0;
  std::int64_t size = 0;
};

struct RawSym {
  std::string name;
  std::int64_t value = 0;
  std::int64_t size = 0;
  // Stays -1 when the record names no parent; only values from 0 up are looked up as symbol ids.
  std::int64_t parent = -1;
  bool label = false;
  bool hasValue = false;
};

}  // namespace

DebugInfo::Read DebugInfo::parse(std::string_view text) {
  Read read;
  // Drops whatever was built so far, so a caller gets either a fault or filled tables, not a mix.
  // `read` is moved from here, hence each use returns at once.
  auto fail = [&](std::size_t lineNumber, const std::string& why) {
    read.fault = "line " + std::to_string(lineNumber) + ": " + why;
    read.info = DebugInfo{};
    return std::move(read);
  };
  std::map<std::int64_t, std::string> files;
  std::map<std::int64_t, std::int64_t> segStarts;
  std::map<std::int64_t, Span> spans;
  struct RawLine {
    std::int64_t file;
    std::int64_t line;
    bool macro;
    std::vector<std::int64_t> spans;
    std::size_t at;
  };
  std::vector<RawLine> rawLines;
  std::map<std::int64_t, RawSym> rawSyms;
  // Spans are resolved after the reading loop, when lineNumber no longer points at their records.
  std::map<std::int64_t, std::size_t> spanRecord;  // where each span was given, for its fault

  Record record;
  std::size_t lineNumber = 0;
  std::size_t at = 0;
  bool versionSeen = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    // The last line may lack a newline; `at` then becomes one past the size and the loop ends.
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++lineNumber;
    // Accepts CRLF line ends; otherwise the carriage return would stick to the last value and make
    // a number there fail.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) {
      if (!versionSeen) return fail(lineNumber, "not a debug-info file of ld65 (no version line)");
      return fail(lineNumber, "a record without a tab after its name");
    }
    const std::string_view kind = line.substr(0, tab);
    // Runs before the kind is looked at, so a malformed field is a fault even in a record of a
    // kind that is then skipped.
    if (auto fault = splitFields(line.substr(tab + 1), record.fields)) {
      return fail(lineNumber, *fault);
    }
    // False means that a required key is missing or that a value present is no number. A missing
    // optional key succeeds and leaves `out` at the default the caller gave it.
    auto numberOf = [&](std::string_view key, std::int64_t& out, bool required) -> bool {
      const Field* f = record.find(key);
      if (!f) return !required;
      return number(f->value, out);
    };
    // The first line that is not blank has to be the version record; nothing else is interpreted
    // until its major number is known to be 2.
    if (!versionSeen) {
      std::int64_t major = 0;
      std::int64_t minor = 0;
      if (kind != "version" || !numberOf("major", major, true) || !numberOf("minor", minor, true)) {
        return fail(lineNumber, "not a debug-info file of ld65 (no version line)");
      }
      if (major != 2) {
        return fail(lineNumber, "version " + std::to_string(major) + "." + std::to_string(minor) +
                                    ", only version 2 is read");
      }
      versionSeen = true;
      continue;
    }
    std::int64_t id = 0;
    const bool kept =
        kind == "file" || kind == "seg" || kind == "span" || kind == "line" || kind == "sym";
    // Skipped kinds need no id, so this comes before the id check.
    if (!kept) continue;
    if (!numberOf("id", id, true) || id < 0) return fail(lineNumber, "a record without an id");
    const std::string bad = std::string(kind) + " " + std::to_string(id) + ": ";
    if (kind == "file") {
      const Field* name = record.find("name");
      if (!name) return fail(lineNumber, bad + "no name");
      // Here and in the maps below, a repeated id replaces the earlier record.
      files[id] = std::string(name->value);
    } else if (kind == "seg") {
      std::int64_t start = 0;
      if (!numberOf("start", start, true) || start < 0 || start >= kAddressSpace) {
        return fail(lineNumber, bad + "no start address inside 0x0000-0xFFFF");
      }
      segStarts[id] = start;
    } else if (kind == "span") {
      Span span;
      if (!numberOf("seg", span.seg, true) || !numberOf("start", span.start, true) ||
          !numberOf("size", span.size, true) || span.start < 0 || span.size < 0) {
        return fail(lineNumber, bad + "seg, start and size expected");
      }
      spans[id] = span;
      spanRecord[id] = lineNumber;
    } else if (kind == "line") {
      RawLine raw{0, 0, false, {}, lineNumber};
      std::int64_t type = 0;
      if (!numberOf("file", raw.file, true) || !numberOf("line", raw.line, true) ||
          !numberOf("type", type, false) || raw.line < 0) {
        return fail(lineNumber, bad + "file and line expected");
      }
      // A record without a type keeps the 0 set above and counts as a line of the file itself.
      raw.macro = type != 0;
      if (const Field* list = record.find("span")) {
        std::string_view rest = list->value;
        // Ids are joined by '+': for "12+13" the first round reads 12 and removes three
        // characters, the second reads 13. The min keeps the last removal from going past the end
        // of the list.
        while (!rest.empty()) {
          const std::size_t plus = std::min(rest.find('+'), rest.size());
          std::int64_t span = 0;
          if (!number(rest.substr(0, plus), span)) return fail(lineNumber, bad + "a bad span list");
          raw.spans.push_back(span);
          rest.remove_prefix(std::min(plus + 1, rest.size()));
        }
      }
      rawLines.push_back(std::move(raw));
    } else {
      RawSym sym;
      const Field* name = record.find("name");
      if (!name || name->value.empty()) return fail(lineNumber, bad + "no name");
      sym.name = std::string(name->value);
      // A symbol without a value is still stored, because another symbol may name it as parent.
      if (const Field* value = record.find("val")) {
        if (!number(value->value, sym.value)) return fail(lineNumber, bad + "a bad value");
        sym.hasValue = true;
      }
      if (!numberOf("size", sym.size, false) || !numberOf("parent", sym.parent, false)) {
        return fail(lineNumber, bad + "a bad size or parent");
      }
      const Field* type = record.find("type");
      sym.label = type && type->value == "lab";
      rawSyms[id] = std::move(sym);
    }
  }
  // Reached without a version only when the text is empty or holds nothing but blank lines.
  if (!versionSeen) return fail(lineNumber, "not a debug-info file of ld65 (no version line)");

  DebugInfo& info = read.info;
  // File ids may have gaps, so they are mapped to positions in fileNames, and lines store the
  // position.
  std::map<std::int64_t, int> fileIndex;
  for (const auto& [id, name] : files) {
    fileIndex[id] = static_cast<int>(info.fileNames.size());
    info.fileNames.push_back(name);
  }
  std::map<std::int64_t, std::int32_t> spanStart;
  for (const auto& [id, span] : spans) {
    const auto seg = segStarts.find(span.seg);
    if (seg == segStarts.end()) {
      return fail(spanRecord[id],
                  "span " + std::to_string(id) + ": no segment " + std::to_string(span.seg));
    }
    // The sum is the address after the last byte, so reaching 0x10000 exactly is allowed: a
    // segment at 0xFFFA with a span at offset 0 of size 6 just fits. This bound also keeps the
    // writes to lineOf below inside its 65536 entries.
    if (seg->second + span.start + span.size > kAddressSpace) {
      return fail(spanRecord[id], "span " + std::to_string(id) + ": past 0xFFFF");
    }
    spanStart[id] = static_cast<std::int32_t>(seg->second + span.start);
  }
  // -1 marks an address that no line made; lineAt tests for it.
  info.lineOf.assign(kAddressSpace, -1);
  for (int pass = 0; pass < 2; ++pass) {
    // Macro lines first, so that a line of the file itself wins where both made a byte.
    for (const RawLine& raw : rawLines) {
      if (raw.macro != (pass == 0)) continue;
      const auto file = fileIndex.find(raw.file);
      if (file == fileIndex.end()) {
        return fail(raw.at, "line record: no file " + std::to_string(raw.file));
      }
      Line line{file->second, static_cast<int>(raw.line), raw.macro, {}};
      // The position this line will have once it is pushed below; nothing may be added to
      // info.lines in between.
      const auto index = static_cast<std::int32_t>(info.lines.size());
      for (std::int64_t id : raw.spans) {
        const auto span = spans.find(id);
        if (span == spans.end()) return fail(raw.at, "line record: no span " + std::to_string(id));
        const std::int32_t start = spanStart[id];
        line.starts.push_back(start);
        for (std::int64_t a = start; a < start + span->second.size; ++a) {
          // Later writes replace earlier ones, which is what gives the second pass its priority;
          // within one pass the later record wins.
          info.lineOf[static_cast<std::size_t>(a)] = index;
        }
      }
      std::sort(line.starts.begin(), line.starts.end());
      info.lines.push_back(std::move(line));
    }
  }
  for (const auto& [id, raw] : rawSyms) {
    if (!raw.hasValue) continue;  // an import: its value is another module's
    Symbol sym{raw.name, static_cast<std::int32_t>(raw.value), static_cast<std::int32_t>(raw.size),
               raw.label};
    if (raw.parent >= 0) {
      const auto parent = rawSyms.find(raw.parent);
      if (parent == rawSyms.end()) {
        return fail(lineNumber,
                    "sym " + std::to_string(id) + ": no parent " + std::to_string(raw.parent));
      }
      // A child gets its parent's name in front: "@wait" under "Reset" becomes "Reset@wait".
      // symbol() depends on this form when it looks for a name from the '@' on. Only the direct
      // parent's own name is added.
      sym.name = parent->second.name + sym.name;
    }
    info.syms.push_back(std::move(sym));
  }
  // symbol() searches by halving and needs this order. It must also be final before labelsByValue
  // is filled, since that holds positions in syms.
  std::sort(info.syms.begin(), info.syms.end(),
            [](const Symbol& l, const Symbol& r) { return l.name < r.name; });
  for (std::size_t i = 0; i < info.syms.size(); ++i) {
    if (info.syms[i].label) info.labelsByValue.push_back(static_cast<int>(i));
  }
  // By value; of labels at one address, a global one before a cheap local, then by name.
  std::sort(info.labelsByValue.begin(), info.labelsByValue.end(), [&](int l, int r) {
    const Symbol& a = info.syms[static_cast<std::size_t>(l)];
    const Symbol& b = info.syms[static_cast<std::size_t>(r)];
    const bool localA = a.name.find('@') != std::string::npos;
    const bool localB = b.name.find('@') != std::string::npos;
    if (a.value != b.value) return a.value < b.value;
    // false sorts before true, so the name without '@' comes first. Comparing the positions l and
    // r compares names, because syms is already sorted by name.
    return localA != localB ? localA < localB : l < r;
  });
  return read;
}

DebugInfo::Read DebugInfo::readFile(const std::filesystem::path& file) {
  const FileRead bytes = readFileBytes(file, kMaxDebugInfoFile);
  if (bytes.fault) return {*bytes.fault, {}};
  // parse gets a view of the bytes, which live until it returns; the tables it fills hold copies
  // of the names.
  return parse({reinterpret_cast<const char*>(bytes.bytes.data()), bytes.bytes.size()});
}

std::optional<std::filesystem::path> DebugInfo::findBeside(const std::filesystem::path& romFolder) {
  std::error_code error;
  const std::filesystem::path file = romFolder / kDebugInfoFile;
  // With the error code passed, a failed check does not throw; it counts as no file found.
  if (std::filesystem::exists(file, error)) return file;
  return {};
}

std::optional<SourceLine> DebugInfo::lineAt(std::int32_t address) const {
  // lineOf is empty in a DebugInfo that was not filled by a successful parse, so it has to be
  // tested before indexing.
  if (address < 0 || address >= kAddressSpace || lineOf.empty()) return {};
  const std::int32_t index = lineOf[static_cast<std::size_t>(address)];
  if (index < 0) return {};
  const Line& line = lines[static_cast<std::size_t>(index)];
  return SourceLine{fileNames[static_cast<std::size_t>(line.file)], line.line};
}

DebugInfo::Nearest DebugInfo::labelAt(std::int32_t address) const {
  // The last label whose value is at or below address; of several there, the first (global).
  auto it = std::upper_bound(
      labelsByValue.begin(), labelsByValue.end(), address,
      [&](std::int32_t a, int i) { return a < syms[static_cast<std::size_t>(i)].value; });
  // The address lies below the lowest label, or there are no labels; the result then has no
  // symbol. Past this point std::prev(it) is valid.
  if (it == labelsByValue.begin()) return {};
  const std::int32_t value = syms[static_cast<std::size_t>(*std::prev(it))].value;
  // Walks back to the first label of that value. With A and A@x at 0x8000 and B at 0x8010, address
  // 0x8005 starts at B, steps back over A@x to A, and gives A with offset 5. The symbol pointer
  // refers into syms and is valid only while that is unchanged.
  while (it != labelsByValue.begin() &&
         syms[static_cast<std::size_t>(*std::prev(it))].value == value)
    --it;
  const Symbol& sym = syms[static_cast<std::size_t>(*it)];
  return {&sym, address - sym.value};
}

// The offset is written in decimal and has no upper limit, so an address far past the last label
// is still described by it. The result is empty where labelAt finds no label.
std::string DebugInfo::describe(std::int32_t address) const {
  const Nearest near = labelAt(address);
  if (!near.symbol) return {};
  if (near.offset == 0) return near.symbol->name;
  return near.symbol->name + "+" + std::to_string(near.offset);
}

// A full name is tried first. With only Reset@wait present, "@wait" finds it; with Nmi@wait as
// well the short name is ambiguous and gives null, as an unknown name does.
const Symbol* DebugInfo::symbol(std::string_view name) const {
  const auto it = std::lower_bound(syms.begin(), syms.end(), name,
                                   [](const Symbol& s, std::string_view n) { return s.name < n; });
  if (it != syms.end() && it->name == name) return &*it;
  if (name.empty() || name[0] != '@') return nullptr;
  // A cheap local by its own name, where only one label has it.
  const Symbol* found = nullptr;
  for (const Symbol& s : syms) {
    const std::size_t atSign = s.name.find('@');
    if (atSign == std::string::npos || std::string_view(s.name).substr(atSign) != name) continue;
    if (found) return nullptr;
    found = &s;
  }
  return found;
}

// An exact path wins wherever it stands in the list, so the loop goes on after a looser match, of
// which the first is kept. Returns -1 if nothing fits.
int DebugInfo::fileIndex(std::string_view name) const {
  auto endsWith = [](std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
  };
  int match = -1;
  for (std::size_t i = 0; i < fileNames.size(); ++i) {
    const std::string_view full = fileNames[i];
    if (full == name) return static_cast<int>(i);
    // A path ending in name at a separator, or name's base name the file's.
    const std::string base = std::filesystem::path(std::string(name)).filename().string();
    // The separator test stops "main.s" from matching the tail of "domain.s", while "src/main.s"
    // passes.
    const bool tail = endsWith(full, name) &&
                      (full.size() == name.size() || full[full.size() - name.size() - 1] == '/');
    // Folders are ignored here, so a name given with a different folder still finds the file.
    const bool sameBase = std::filesystem::path(std::string(full)).filename() == base;
    if ((tail || sameBase) && match < 0) match = static_cast<int>(i);
  }
  return match;
}

std::optional<LineAddresses> DebugInfo::addressesOf(std::string_view file, int line) const {
  const int index = fileIndex(file);
  if (index < 0) return {};
  // The lines of the file from `line` on, the nearest that made code.
  const Line* best = nullptr;
  for (const Line& l : lines) {
    // Lines without a span have no address to offer. The window includes both ends, from `line` to
    // `line + kLineSearch`; if nothing in it qualifies, the result is empty.
    if (l.file != index || l.starts.empty() || l.line < line || l.line > line + kLineSearch)
      continue;
    if (!best || l.line < best->line || (l.line == best->line && best->macro && !l.macro))
      best = &l;
  }
  if (!best) return {};
  // Carries the line actually found, which may lie after the one asked for.
  LineAddresses out{{fileNames[static_cast<std::size_t>(index)], best->line}, {}};
  // One source line can have several records, macro ones included, so the starts of all of them
  // are gathered.
  for (const Line& l : lines) {
    if (l.file == index && l.line == best->line)
      out.addresses.insert(out.addresses.end(), l.starts.begin(), l.starts.end());
  }
  // std::unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(out.addresses.begin(), out.addresses.end());
  out.addresses.erase(std::unique(out.addresses.begin(), out.addresses.end()), out.addresses.end());
  return out;
}

}  // namespace vorlix
