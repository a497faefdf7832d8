/*
 * Shows a machine's memory as a Qt table in which single bytes can be edited. The model reads the
 * board through storedByte on each request and compares the byte with the snapshot markStop took,
 * so a mark means a difference from the last stop, not from the last repaint. Nothing here watches
 * the machine: new values and marks appear once refresh turns the visible rows into a dataChanged
 * signal. Edits go out through a callback, and its presence is also what makes cells editable. The
 * view turns typed text into an address, moves the current cell there and reports it in a label
 * and a signal.
 */
#include "MemoryView.h"

#include <QBrush>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <charconv>

#include "MemoryRegions.h"

namespace vorlix {

namespace {

constexpr int kRows = kAddressSpace / MemoryModel::kBytesPerRow;
const QColor kChangedColour(255, 214, 140);  // a byte written since the last stop

// The width is a minimum: hex(0x2B, 4) gives "002B", while a value with more digits is shown
// whole.
QString hex(std::int32_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

QChar shownChar(std::uint8_t byte) {
  return byte >= 0x20 && byte < 0x7F ? QChar(byte) : QChar('.');
}

}  // namespace

std::optional<std::int32_t> parseAddress(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Bare digits are hex, so "10" means 16 and only "#10" means 10.
  int base = 16;
  if (text.starts_with('$')) {
    text.remove_prefix(1);
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
  } else if (text.starts_with('#')) {
    text.remove_prefix(1);
    base = 10;
  }
  if (text.empty()) return std::nullopt;
  std::int32_t value = 0;
  // from_chars takes neither leading spaces nor a base prefix, hence the stripping above. It stops
  // at a stray character, as in "12G4", and reports a number too large for the type; the next test
  // refuses both.
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (fault != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  // A minus sign is accepted by from_chars for a signed type, so "-1" gets this far and is refused
  // here.
  if (value < 0 || value >= kAddressSpace) return std::nullopt;
  return value;
}

// --- The model -----------------------------------------------------------------------------------

MemoryModel::MemoryModel(const Machine& shown, QObject* parent)
    : QAbstractTableModel(parent),
      machine(shown),
      atStop(std::make_unique<std::array<std::uint8_t, 0x10000>>()) {
  // The first snapshot means no byte counts as changed in a new model.
  markStop();
}

int MemoryModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kRows;
}

int MemoryModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kBytesPerRow + 1;
}

std::int32_t MemoryModel::addressOf(const QModelIndex& index) {
  // The text column stands for sixteen bytes at once, so it has no address. For the others, row 2,
  // column 5 gives 2 * 16 + 5 = 0x25; indexOf is the inverse.
  if (!index.isValid() || index.column() >= kBytesPerRow) return -1;
  return index.row() * kBytesPerRow + index.column();
}

QModelIndex MemoryModel::indexOf(std::int32_t address) const {
  if (address < 0 || address >= kAddressSpace) return {};
  return index(address / kBytesPerRow, address % kBytesPerRow);
}

QVariant MemoryModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const std::int32_t rowStart = index.row() * kBytesPerRow;
  if (index.column() == kTextColumn) {
    // The text column answers for display alone, so changed bytes are marked only in their hex
    // cells.
    if (role != Qt::DisplayRole) return {};
    QString text(kBytesPerRow, QChar(' '));
    for (int i = 0; i < kBytesPerRow; ++i)
      text[i] = shownChar(storedByte(machine.board.memory, rowStart + i));
    return text;
  }
  const std::int32_t address = rowStart + index.column();
  const std::uint8_t byte = storedByte(machine.board.memory, address);
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return hex(byte, 2);
    case Qt::BackgroundRole:
      return changed(address) ? QVariant(QBrush(kChangedColour)) : QVariant();
    case Qt::ToolTipRole:
      // Both strings go in with one arg call, so a percent sign inside a region's name would not
      // be taken for a placeholder.
      return QStringLiteral("$%1: %2").arg(
          hex(address, 4),
          QString::fromUtf8(regionOf(address).name.data(),
                            static_cast<qsizetype>(regionOf(address).name.size())));
    default:
      return {};
  }
}

QVariant MemoryModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  // A row's header is the address of its first byte, and the column's digit is added to it: row
  // 0x12 is headed $0120, and column A in it is $012A.
  if (orientation == Qt::Vertical) return QStringLiteral("$") + hex(section * kBytesPerRow, 4);
  return section == kTextColumn ? QStringLiteral("text") : hex(section, 1);
}

Qt::ItemFlags MemoryModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  // Asked afresh by the view, so setting or clearing the editor takes effect without a signal.
  if (editor && addressOf(index) >= 0) flags |= Qt::ItemIsEditable;
  return flags;
}

// A byte of the read mirror is edited where reads find it.
bool MemoryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const std::int32_t address = addressOf(index);
  if (role != Qt::EditRole || address < 0 || !editor) return false;
  const QByteArray text = value.toString().trimmed().toLatin1();
  unsigned byte = 0;
  const auto [end, fault] = std::from_chars(text.data(), text.data() + text.size(), byte, 16);
  // The whole text must be hex digits without a prefix, and of at most a byte's value: "7" stores
  // 0x07, while "1FF", "$12" and an empty text are refused and leave memory as it was.
  if (text.isEmpty() || fault != std::errc{} || end != text.data() + text.size() || byte > 0xFF)
    return false;
  const std::int32_t stored = address >= kMirror ? address & kMirrorMask : address;
  if (!editor(stored, static_cast<std::uint8_t>(byte))) return false;
  // An address in the mirror and the one it is stored at can lie in different rows, so both rows
  // are redrawn.
  refreshRows(stored / kBytesPerRow, stored / kBytesPerRow);
  refreshRows(index.row(), index.row());
  return true;
}

void MemoryModel::setEditor(std::function<bool(std::int32_t, std::uint8_t)> store) {
  editor = std::move(store);
}

void MemoryModel::markStop() {
  // The snapshot is taken through storedByte, as changed() reads, so the two compare like with
  // like. No signal is sent: marks already on the screen stay until their rows are refreshed.
  for (std::int32_t address = 0; address < kAddressSpace; ++address) {
    (*atStop)[static_cast<std::size_t>(address)] = storedByte(machine.board.memory, address);
  }
}

bool MemoryModel::changed(std::int32_t address) const {
  if (address < 0 || address >= kAddressSpace) return false;
  return (*atStop)[static_cast<std::size_t>(address)] != storedByte(machine.board.memory, address);
}

void MemoryModel::refreshRows(int first, int last) {
  // Clamping lets a caller pass a rough range, such as one running past the last row; a range that
  // ends up empty sends nothing.
  first = std::max(first, 0);
  last = std::min(last, kRows - 1);
  if (first > last) return;
  emit dataChanged(index(first, 0), index(last, kTextColumn),
                   {Qt::DisplayRole, Qt::BackgroundRole});
}

// --- The view ------------------------------------------------------------------------------------

MemoryView::MemoryView(const Machine& machine, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("memoryView"));
  bytes = new MemoryModel(machine, this);
  view = new QTableView(this);
  view->setObjectName(QStringLiteral("memoryTable"));
  view->setModel(bytes);
  const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  view->setFont(fixed);
  view->horizontalHeader()->setFont(fixed);
  view->verticalHeader()->setFont(fixed);
  view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // One fixed height for all rows spares the table from measuring each of them.
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 2);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  view->setWordWrap(false);

  where = new QLineEdit(this);
  where->setObjectName(QStringLiteral("memoryGoTo"));
  where->setPlaceholderText(QStringLiteral("Go to: $1000, playfield, a symbol"));
  auto* go = new QPushButton(QStringLiteral("Go"), this);
  connect(where, &QLineEdit::returnPressed, this,
          [this] { goTo(where->text().trimmed().toStdString()); });
  connect(go, &QPushButton::clicked, this, [this] { goTo(where->text().trimmed().toStdString()); });
  about = new QLabel(this);
  about->setObjectName(QStringLiteral("memoryAbout"));
  about->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* top = new QHBoxLayout;
  top->addWidget(where, 1);
  top->addWidget(go);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(view, 1);
  layout->addWidget(about);
  // The table gets its selection model from setModel, so this connection has to come after that
  // call.
  connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this] { describeSelection(); });
}

bool MemoryView::goTo(std::int32_t address) {
  const QModelIndex index = bytes->indexOf(address);
  if (!index.isValid()) return false;
  view->setCurrentIndex(index);
  view->scrollTo(index, QAbstractItemView::PositionAtTop);
  // When the address is already current, no currentChanged arrives, and the label could still hold
  // the text of a failed search.
  describeSelection();
  return true;
}

// A region's name (its first words, "playfield", "sprite table"), an address, or a symbol.
bool MemoryView::goTo(std::string_view text) {
  // The order decides what an ambiguous word means. An address wins over a symbol and a symbol
  // over a region, so "add" goes to $0ADD even if a symbol has that name.
  if (const std::optional<std::int32_t> address = parseAddress(text)) return goTo(*address);
  if (symbols) {
    if (const std::optional<std::int32_t> address = symbols(text)) return goTo(*address);
  }
  // Every name starts with the empty string, so without this test an empty field would jump to the
  // first region. The match heeds case, and the first region in table order wins.
  if (!text.empty()) {
    for (const MemoryRegion& region : kMemoryRegions) {
      if (region.name.starts_with(text)) return goTo(region.first);
    }
  }
  about->setText(QStringLiteral("No address or symbol: ") +
                 QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  return false;
}

std::int32_t MemoryView::selectedAddress() const {
  return MemoryModel::addressOf(view->currentIndex());
}

void MemoryView::refresh() {
  if (!isVisible()) return;
  const int first = std::max(view->rowAt(0), 0);
  int last = view->rowAt(view->viewport()->height() - 1);
  // rowAt gives -1 when no row reaches the bottom of the viewport; any generous count will do, as
  // refreshRows clamps it.
  if (last < 0) last = first + 64;
  bytes->refreshRows(first, last);
  describeSelection();
}

void MemoryView::describeSelection() {
  const std::int32_t address = selectedAddress();
  // With no current cell, or one in the text column, the label is cleared and no signal is sent.
  if (address < 0) {
    about->clear();
    return;
  }
  const MemoryRegion& region = regionOf(address);
  about->setText(
      QStringLiteral("$%1 = $%2 \u00B7 %3 ($%4-$%5)%6")
          .arg(hex(address, 4), bytes->data(bytes->indexOf(address), Qt::DisplayRole).toString(),
               QString::fromUtf8(region.name.data(), static_cast<qsizetype>(region.name.size())),
               hex(region.first, 4), hex(region.last, 4),
               bytes->changed(address) ? QStringLiteral(" \u00B7 changed since the stop")
                                       : QString()));
  // Sent on each description of an address, so also on a refresh where the selection has not
  // moved.
  emit selected(address);
}

}  // namespace vorlix
