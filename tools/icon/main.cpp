// icontool DRAWING FOLDER SIZE...: reads the icon's drawing (a grid of one character a cell and a
// colour for each character) and writes FOLDER/vorlix.svg, one square per cell, and
// FOLDER/vorlix-<size>.png for each size, from the same cells. A fault in the drawing is reported
// with its line, and nothing is written.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// After readDrawing succeeds, rows is a non-empty square and each cell other than '.' has an entry
// in colours. svgOf and imageOf index by one side length and call at() on the strength of that.
struct Drawing {
  std::map<char, QColor> colours;  // '.' is transparent and has none
  std::vector<std::string> rows;
};

// Returns false so that readDrawing can report and give up in one statement; main turns that into
// exit status 1.
bool fail(const std::string& where, const std::string& what) {
  std::fprintf(stderr, "icontool: %s: %s\n", where.c_str(), what.c_str());
  return false;
}

// Takes key lines up to the line "grid" and each line after it as a row, so a colour must be
// declared before the grid that uses it. On failure the drawing may be partly filled.
bool readDrawing(const char* file, Drawing& drawing) {
  std::ifstream in(file);
  if (!in) return fail(file, "cannot be read");
  std::string line;
  bool inGrid = false;
  for (int number = 1; std::getline(in, line); ++number) {
    const std::string where = std::string(file) + ":" + std::to_string(number);
    // Inside the grid nothing is skipped: a blank line or one starting with '#' counts as a row
    // and must pass the same width and colour checks.
    if (inGrid) {
      if (!drawing.rows.empty() && line.size() != drawing.rows.front().size()) {
        return fail(where, "a row of another width");
      }
      for (char cell : line) {
        if (cell != '.' && drawing.colours.count(cell) == 0) {
          return fail(where, std::string("no colour for '") + cell + "'");
        }
      }
      drawing.rows.push_back(line);
      continue;
    }
    if (line.empty() || line[0] == '#') continue;
    if (line == "grid") {
      inGrid = true;
      continue;
    }
    std::istringstream words(line);
    std::string key, name, rgb;
    words >> key >> name >> rgb;
    const QColor colour(QString::fromStdString("#" + rgb));
    // QColor also accepts other lengths of hex, such as #RGB, so the six digits are checked apart
    // from isValid. Words after the colour are ignored.
    if (key != "key" || name.size() != 1 || name == "." || rgb.size() != 6 || !colour.isValid()) {
      return fail(where, "expected: key <character> <RRGGBB> [words]");
    }
    drawing.colours[name[0]] = colour;
  }
  // An empty first row fails here too, as one or more rows never equal a width of 0. The side is
  // therefore at least 1, which the division in imageOf needs.
  if (drawing.rows.empty() || drawing.rows.size() != drawing.rows.front().size()) {
    return fail(file, "the grid must be square");
  }
  return true;
}

// One path per colour, of the horizontal runs of its cells.
std::string svgOf(const Drawing& drawing) {
  const std::size_t side = drawing.rows.size();
  std::string svg =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
      "viewBox=\"0 0 " +
      std::to_string(side) + " " + std::to_string(side) +
      "\" shape-rendering=\"crispEdges\">\n  <title>Vorlix</title>\n";
  for (const auto& [cell, colour] : drawing.colours) {
    std::string path;
    for (std::size_t y = 0; y < side; ++y) {
      const std::string& row = drawing.rows[y];
      // The body moves x, by one cell or past a whole run. For 'a' in row 3 reading "..aab", the
      // run is x = 2 to 4 and gives "M2 3h2v1h-2z", a rectangle two wide and one high.
      for (std::size_t x = 0; x < side;) {
        if (row[x] != cell) {
          ++x;
          continue;
        }
        std::size_t end = x;
        while (end < side && row[end] == cell) ++end;
        const std::string width = std::to_string(end - x);
        path.append("M").append(std::to_string(x)).append(" ").append(std::to_string(y));
        path.append("h").append(width).append("v1h-").append(width).append("z");
        x = end;
      }
    }
    // A colour that no cell uses gets no path element.
    if (!path.empty()) {
      svg += "  <path fill=\"" + colour.name().toStdString() + "\" d=\"" + path + "\"/>\n";
    }
  }
  return svg + "</svg>\n";
}

// The cells at a whole number of pixels each, then scaled smoothly to the size asked for.
QImage imageOf(const Drawing& drawing, int size) {
  const int side = static_cast<int>(drawing.rows.size());
  // Rounded up, so that scaling only ever shrinks: 32 cells at size 48 get 2 pixels each, and the
  // 64-pixel image is scaled down to 48.
  const int cell = std::max(1, (size + side - 1) / side);
  QImage image(side * cell, side * cell, QImage::Format_ARGB32);
  // A new QImage has undefined contents and '.' cells are not painted, so they need this fill to
  // be transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const char key = drawing.rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      if (key != '.') painter.fillRect(x * cell, y * cell, cell, cell, drawing.colours.at(key));
    }
  }
  painter.end();
  if (image.width() == size) return image;
  return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: icontool DRAWING FOLDER SIZE...\n");
    return 2;
  }
  Drawing drawing;
  if (!readDrawing(argv[1], drawing)) return 1;
  const std::string folder = argv[2];
  std::ofstream svg(folder + "/vorlix.svg", std::ios::binary);
  svg << svgOf(drawing);
  // Flushing brings a failed open or write to light here. The result of fail is false, so the exit
  // status is 1.
  if (!svg.flush()) return fail(folder + "/vorlix.svg", "cannot be written") ? 0 : 1;
  for (int i = 3; i < argc; ++i) {
    const int size = std::atoi(argv[i]);
    const std::string file = folder + "/vorlix-" + std::to_string(size) + ".png";
    // atoi gives 0 for text without a number, and the size test stops that before imageOf runs.
    if (size < 1 || !imageOf(drawing, size).save(QString::fromStdString(file), "PNG")) {
      return fail(file, "cannot be written") ? 0 : 1;
    }
  }
  return 0;
}
