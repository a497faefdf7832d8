/*
 * Builds the debugger's panels for registers and flags, disassembly, breakpoints, calls and
 * watched expressions. Each panel works on the Debugger handed to it and shows a copy of its
 * state, so refresh has to run again after the machine moves. Register and breakpoint edits go to
 * the debugger first, and the panel then redraws from what the debugger holds and emits changed
 * for the others. The disassembly is different: it only asks, through signals, for a breakpoint to
 * be toggled or for a run to an address.
 */
#include "CodeViews.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextStream>
#include <QVBoxLayout>
#include <charconv>

namespace vorlix {

namespace {

// The order is shared with fields and with the values listed in RegistersPanel::refresh, which are
// matched by index alone.
constexpr std::array<std::string_view, 6> kRegisterNames = {"a", "x", "y", "sp", "p", "pc"};
constexpr std::array<char, 7> kFlagNames = {'n', 'v', 'b', 'd', 'i', 'z', 'c'};
// Each bit belongs to the name at the same index in kFlagNames. Bit 0x20 is left out because the
// 6502 has no flag there.
constexpr std::array<std::uint8_t, 7> kFlagBits = {0x80, 0x40, 0x10, 0x08, 0x04, 0x02, 0x01};
const QColor kPcColour(255, 240, 150);   // the next instruction to run
const QColor kBreakColour(200, 40, 40);  // a breakpoint's mark
const QColor kDisabledColour(150, 150, 150);

// The digit count is a minimum, not a limit: with two digits, 10 gives 0A and 300 gives 12C.
QString hex(std::int64_t value, int digits) {
  return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The size is passed along because a string_view need not end in a zero byte.
QString fromStd(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QFont fixedFont() {
  return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

// Reads hexadecimal with or without a leading dollar sign, so both $1F and 1F give 31. The whole
// text has to be used up: 12G and 0x12 are refused, since the parser stops at the G and the x. A
// minus sign is accepted, so the value can be negative and its range is left to the caller.
std::optional<std::int64_t> parseHex(QString text) {
  text = text.trimmed();
  if (text.startsWith(QLatin1Char('$'))) text.remove(0, 1);
  const QByteArray bytes = text.toLatin1();
  std::int64_t value = 0;
  const auto [end, fault] = std::from_chars(bytes.data(), bytes.data() + bytes.size(), value, 16);
  if (bytes.isEmpty() || fault != std::errc{} || end != bytes.data() + bytes.size())
    return std::nullopt;
  return value;
}

// Makes an empty table that selects whole rows, one at a time, and opens no editor on its cells.
// The parent owns it, and the object name lets it be found from outside.
QTableWidget* fixedTable(QWidget* parent, const char* name, const QStringList& headers) {
  auto* table = new QTableWidget(0, static_cast<int>(headers.size()), parent);
  table->setObjectName(QString::fromLatin1(name));
  table->setHorizontalHeaderLabels(headers);
  table->setFont(fixedFont());
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixedFont()).height() + 4);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);
  return table;
}

// The cell belongs to the table once it is handed to setItem; until then nobody else frees it.
QTableWidgetItem* item(const QString& text) {
  auto* cell = new QTableWidgetItem(text);
  cell->setFlags(cell->flags() & ~Qt::ItemIsEditable);
  return cell;
}

}  // namespace

// --- Registers -----------------------------------------------------------------------------------

RegistersPanel::RegistersPanel(Debugger& shown, QWidget* parent)
    : QWidget(parent), debugger(shown) {
  setObjectName(QStringLiteral("registersPanel"));
  auto* form = new QFormLayout;
  for (std::size_t i = 0; i < kRegisterNames.size(); ++i) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(QStringLiteral("register_") + fromStd(kRegisterNames[i]));
    edit->setFont(fixedFont());
    edit->setMaximumWidth(QFontMetrics(fixedFont()).horizontalAdvance(QStringLiteral("$0000000")));
    // The view points into a string literal, so the lambda below can hold it for as long as the
    // field lives.
    const std::string_view name = kRegisterNames[i];
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, name] {
      // editingFinished also comes when the field merely loses focus. Without this test, passing
      // through a field would write its displayed value back to the register.
      if (edit->isModified()) store(name, edit->text());
      edit->setModified(false);
    });
    form->addRow(fromStd(name).toUpper(), edit);
    fields[i] = edit;
  }
  auto* flagRow = new QGridLayout;
  for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
    auto* box = new QCheckBox(QString(QChar(kFlagNames[i]).toUpper()), this);
    box->setObjectName(QStringLiteral("flag_") + QChar(kFlagNames[i]));
    const char name = kFlagNames[i];
    // clicked comes from the user only, not from setChecked, so refresh can set the boxes without
    // writing the flags back.
    connect(box, &QCheckBox::clicked, this, [this, name](bool on) {
      // setRegister takes a name, so the single letter is made into a zero-terminated string.
      const char text[2] = {name, 0};
      if (debugger.setRegister(text, on ? 1 : 0)) emit changed();
      refresh();
    });
    // Four boxes to a row: N V B D above, I Z C below.
    flagRow->addWidget(box, static_cast<int>(i / 4), static_cast<int>(i % 4));
    flags[i] = box;
  }
  counters = new QLabel(this);
  counters->setFont(fixedFont());
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addLayout(flagRow);
  layout->addWidget(counters);
  layout->addStretch(1);
  layout->setContentsMargins(0, 0, 0, 0);
  // The fields start locked, until the owner reports that the machine has stopped.
  setStopped(false);
  refresh();
}

// Gives nullptr for an unknown name. Names are compared exactly, in the lower case of
// kRegisterNames.
QLineEdit* RegistersPanel::field(std::string_view name) const {
  for (std::size_t i = 0; i < kRegisterNames.size(); ++i) {
    if (kRegisterNames[i] == name) return fields[i];
  }
  return nullptr;
}

QCheckBox* RegistersPanel::flag(char name) const {
  for (std::size_t i = 0; i < kFlagNames.size(); ++i) {
    if (kFlagNames[i] == name) return flags[i];
  }
  return nullptr;
}

void RegistersPanel::store(std::string_view name, const QString& text) {
  const std::optional<std::int64_t> value = parseHex(text);
  if (value && debugger.setRegister(name, *value)) emit changed();
  refresh();  // a value refused shows the register as it is
}

void RegistersPanel::refresh() {
  const m6502::CpuState& cpu = debugger.machine().cpu;
  // The second number is the width in digits: four for the program counter, two for the byte
  // registers.
  const std::array<std::pair<std::int64_t, int>, 6> values = {
      {{cpu.a, 2}, {cpu.x, 2}, {cpu.y, 2}, {cpu.sp, 2}, {cpu.p, 2}, {cpu.pc, 4}}};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // A refresh may come while someone types, and must not wipe out the half-entered value.
    // setText clears the modified mark, so text written here does not count as typed.
    if (fields[i]->hasFocus() && fields[i]->isModified()) continue;  // being typed
    fields[i]->setText(QStringLiteral("$") + hex(values[i].first, values[i].second));
  }
  for (std::size_t i = 0; i < flags.size(); ++i) flags[i]->setChecked((cpu.p & kFlagBits[i]) != 0);
  const Position at = debugger.position();
  counters->setText(QStringLiteral("cycles %1\nframe %2, step %3")
                        .arg(cpu.cycleCount)
                        .arg(at.frame)
                        .arg(at.step));
}

// Registers can be changed only while the machine is stopped. Read-only fields still allow their
// text to be selected and copied.
void RegistersPanel::setStopped(bool stopped) {
  for (QLineEdit* edit : fields) edit->setReadOnly(!stopped);
  for (QCheckBox* box : flags) box->setEnabled(stopped);
}

// --- Disassembly ---------------------------------------------------------------------------------

DisassemblyView::DisassemblyView(Debugger& shown, QWidget* parent)
    : QWidget(parent), debugger(shown) {
  setObjectName(QStringLiteral("disassemblyView"));
  where = new QLineEdit(this);
  where->setObjectName(QStringLiteral("disassemblyGoTo"));
  where->setPlaceholderText(QStringLiteral("Go to: $4000, a symbol, demo.s:215"));
  connect(where, &QLineEdit::returnPressed, this,
          [this] { goTo(where->text().trimmed().toStdString()); });
  rows = fixedTable(
      this, "disassembly",
      {QString(), QStringLiteral("address"), QStringLiteral("bytes"), QStringLiteral("label"),
       QStringLiteral("instruction"), QStringLiteral("source")});
  rows->horizontalHeader()->setSectionResizeMode(Mark, QHeaderView::Fixed);
  rows->setColumnWidth(Mark, 18);
  rows->setColumnWidth(Address,
                       QFontMetrics(fixedFont()).horizontalAdvance(QStringLiteral("$00000")));
  rows->setColumnWidth(Bytes,
                       QFontMetrics(fixedFont()).horizontalAdvance(QStringLiteral("00 00 000")));
  rows->setColumnWidth(Label,
                       QFontMetrics(fixedFont()).horizontalAdvance(QStringLiteral("main_loop+00")));
  rows->setColumnWidth(
      Instruction,
      QFontMetrics(fixedFont()).horizontalAdvance(QStringLiteral("LDA (enemy_x),Y00")));
  // The row count is fixed and each cell is made once here, so showAround and refresh only change
  // cells and can rely on finding them.
  rows->setRowCount(kRows);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < Columns; ++column) rows->setItem(row, column, item(QString()));
  }
  rows->setToolTip(QStringLiteral("A click in the margin sets or clears a breakpoint"));
  connect(rows, &QTableWidget::cellClicked, this, [this](int row, int column) {
    // The rows exist before showAround has filled addresses, so a click on an empty table has to
    // be caught.
    if (column == Mark && row < static_cast<int>(addresses.size()))
      emit toggleBreakpoint(addresses[static_cast<std::size_t>(row)]);
  });
  rows->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* runHere = new QAction(QStringLiteral("Run to here"), rows);
  connect(runHere, &QAction::triggered, this, [this] {
    // selectedAddress is -1 when no row is selected or the selected one has no address yet.
    if (selectedAddress() >= 0) emit runToHere(selectedAddress());
  });
  rows->addAction(runHere);
  about = new QLabel(this);
  about->setObjectName(QStringLiteral("disassemblyAbout"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(where);
  layout->addWidget(rows, 1);
  layout->addWidget(about);
  layout->setContentsMargins(0, 0, 0, 0);
}

// Code starts at labels: from the label at or below address when it is near, else from the
// furthest point up to 24 bytes back from which instructions fall on address. Either way some
// rows come before it.
std::int32_t DisassemblyView::startBefore(std::int32_t address) const {
  // Steps through instructions from a start and succeeds only if one begins exactly at address,
  // counting those before it. With lengths 3 and 2 from $4000, $4005 is reached with a count of 2,
  // while $4004 is stepped over and fails. The loop ends only because each length is above zero.
  auto landsOn = [&](std::int32_t from, int* count) {
    int n = 0;
    for (std::int32_t at = from; at <= address; ++n) {
      if (at == address) {
        *count = n;
        return true;
      }
      at += debugger.disassemble(at).length;
    }
    return false;
  };
  int count = 0;
  if (const DebugInfo* info = debugger.debugInfo()) {
    const DebugInfo::Nearest label = info->labelAt(address);
    // A label more than 48 bytes back is not used, and neither is one from which the instructions
    // step over the address, as they can when data lies between.
    if (label.symbol && label.offset <= 48 && landsOn(label.symbol->value, &count)) {
      std::int32_t from = label.symbol->value;
      // Drops instructions from the front until kRowsAbove remain. Moving by whole instructions
      // keeps the start in step, so the address is still met.
      while (count > kRowsAbove) {
        from += debugger.disassemble(from).length;
        --count;
      }
      return from;
    }
  }
  // Instructions differ in length, so a start picked at random may fall inside one. The farthest
  // start is tried first to give the most context, but one with more than kRowsAbove instructions
  // before the address is passed over in favour of a nearer one.
  for (std::int32_t back = 24; back > 0; --back) {
    if (address - back >= 0 && landsOn(address - back, &count) && count <= kRowsAbove)
      return address - back;
  }
  // Nothing before it lines up, so the address itself becomes the top row.
  return address;
}

// Disassembles a full table of rows and records the address of each in addresses, which rowOf,
// addressAt, refresh and the margin clicks all depend on. Call it again when the code or the place
// to show changes, since refresh leaves the rows' text alone.
void DisassemblyView::showAround(std::int32_t address) {
  const DebugInfo* info = debugger.debugInfo();
  addresses.clear();
  std::int32_t at = startBefore(address);
  for (int row = 0; row < kRows; ++row) {
    const Disassembled code = debugger.disassemble(at);
    addresses.push_back(at);
    QString bytes;
    for (int i = 0; i < code.length; ++i)
      bytes += hex(code.bytes[static_cast<std::size_t>(i)], 2) + QLatin1Char(' ');
    QString label, source;
    if (info) {
      const DebugInfo::Nearest nearest = info->labelAt(at);
      // labelAt gives the nearest label at or below, so only offset zero means the label stands on
      // this very row.
      if (nearest.symbol && nearest.offset == 0) label = fromStd(nearest.symbol->name);
      if (const std::optional<SourceLine> line = info->lineAt(at)) source = sourceText(*line);
    }
    rows->item(row, Address)->setText(QStringLiteral("$") + hex(at, 4));
    rows->item(row, Bytes)->setText(bytes.trimmed());
    rows->item(row, Label)->setText(label);
    rows->item(row, Instruction)->setText(fromStd(code.text));
    rows->item(row, Source)->setText(source);
    at += code.length;
  }
  // The margin keeps its fixed width and the source column stretches, so only the columns between
  // them are fitted to their text.
  for (int column = Address; column < Source; ++column) rows->resizeColumnToContents(column);
  // The marks belong to addresses, not rows, and have to be drawn anew now that the rows show
  // other addresses.
  refresh();
  const int row = rowOf(address);
  if (row >= 0) rows->scrollToItem(rows->item(row, Address), QAbstractItemView::PositionAtCenter);
}

// "demo.s:215  lda frame" from the file the debug info names, or, where that is not found, the
// file of the same name beside the program.
QString DisassemblyView::sourceText(const SourceLine& line) {
  // Each file is read once and its lines stay in sources, so later changes on disk are not seen.
  auto found = sources.find(line.file);
  if (found == sources.end()) {
    std::vector<QString> lines;
    QFile file(QString::fromStdString(line.file));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
      QTextStream in(&file);
      while (!in.atEnd()) lines.push_back(in.readLine());
    }
    // A file that could not be opened is stored too, with no lines, which saves trying it again
    // for each row.
    found = sources.emplace(line.file, std::move(lines)).first;
  }
  const QString name = QString::fromStdString(std::filesystem::path(line.file).filename().string());
  QString text = QStringLiteral("%1:%2").arg(name).arg(line.line);
  const std::vector<QString>& lines = found->second;
  if (line.line >= 1 && line.line <= static_cast<int>(lines.size()))
    text += QStringLiteral("  ") + lines[static_cast<std::size_t>(line.line - 1)].trimmed();
  return text;
}

// Returns false and leaves the rows as they were when the text cannot be resolved, with the reason
// in the label below the table. When it stands for several addresses, the first is shown.
bool DisassemblyView::goTo(std::string_view text) {
  const WhereResolved found = debugger.resolve(text);
  if (found.fault || found.where.addresses.empty()) {
    about->setText(found.fault ? fromStd(*found.fault) : QStringLiteral("no code there"));
    return false;
  }
  about->clear();
  const std::int32_t address = found.where.addresses.front();
  showAround(address);
  const int row = rowOf(address);
  if (row >= 0) rows->setCurrentCell(row, Instruction);
  return true;
}

// Redraws only the breakpoint marks and the highlight of the next instruction. It does not scroll
// or disassemble, so a program counter outside the listed rows shows nowhere until showAround is
// called.
void DisassemblyView::refresh() {
  const std::int32_t pc = debugger.machine().cpu.pc;
  for (int row = 0; row < static_cast<int>(addresses.size()); ++row) {
    const std::int32_t address = addresses[static_cast<std::size_t>(row)];
    const Breakpoint* mark = nullptr;
    for (const Breakpoint& point : debugger.breakpoints()) {
      // Only breakpoints on execution get a mark, and both ends of their range count as inside.
      if ((point.setup.access & access::execute) && point.setup.first <= address &&
          address <= point.setup.last) {
        mark = &point;
        // The search goes on past a disabled breakpoint, so an enabled one covering the same
        // address decides the colour.
        if (point.enabled) break;
      }
    }
    QTableWidgetItem* margin = rows->item(row, Mark);
    // A breakpoint's dot takes the place of the arrow, but the row's background still shows where
    // the program counter is.
    margin->setText(mark ? QStringLiteral("\u25CF")
                         : (address == pc ? QStringLiteral("\u25B6") : QString()));
    margin->setForeground(mark && mark->enabled ? kBreakColour : kDisabledColour);
    const QBrush line = address == pc ? QBrush(kPcColour) : QBrush();
    for (int column = Address; column < Columns; ++column)
      rows->item(row, column)->setBackground(line);
  }
}

// Gives -1 when no listed instruction starts at the address, which includes an address in the
// middle of one.
int DisassemblyView::rowOf(std::int32_t address) const {
  for (std::size_t row = 0; row < addresses.size(); ++row) {
    if (addresses[row] == address) return static_cast<int>(row);
  }
  return -1;
}

std::int32_t DisassemblyView::addressAt(int row) const {
  return row >= 0 && row < static_cast<int>(addresses.size())
             ? addresses[static_cast<std::size_t>(row)]
             : -1;
}

std::int32_t DisassemblyView::selectedAddress() const {
  return addressAt(rows->currentRow());
}

// --- Breakpoints ---------------------------------------------------------------------------------

BreakpointList::BreakpointList(Debugger& shown, QWidget* parent)
    : QWidget(parent), debugger(shown) {
  setObjectName(QStringLiteral("breakpointList"));
  list = fixedTable(
      this, "breakpoints",
      {QStringLiteral("on"), QStringLiteral("#"), QStringLiteral("where"),
       QStringLiteral("on access"), QStringLiteral("hits"), QStringLiteral("condition or log")});
  entry = new QLineEdit(this);
  entry->setObjectName(QStringLiteral("breakpointEntry"));
  entry->setPlaceholderText(
      QStringLiteral("$4012, main_loop if a == 3, demo.s:215, write $1000-$13BF"));
  kind = new QComboBox(this);
  kind->setObjectName(QStringLiteral("breakpointKind"));
  // The access bits travel as the entry's data, and addEntered reads them back from there, so the
  // wording can change freely.
  kind->addItem(QStringLiteral("execute"), access::execute);
  kind->addItem(QStringLiteral("read"), access::read);
  kind->addItem(QStringLiteral("write"), access::write);
  kind->addItem(QStringLiteral("read or write"), access::read | access::write);
  logEntry = new QLineEdit(this);
  logEntry->setObjectName(QStringLiteral("breakpointLog"));
  logEntry->setPlaceholderText(QStringLiteral("log instead of stopping: a = {a}, lives {[lives]}"));
  fromHitEntry = new QSpinBox(this);
  fromHitEntry->setObjectName(QStringLiteral("breakpointFromHit"));
  fromHitEntry->setRange(0, 1000000);
  fromHitEntry->setPrefix(QStringLiteral("from hit "));
  // The special text stands in for the lowest value, so 0 reads as "every hit", and add treats 0
  // as no target.
  fromHitEntry->setSpecialValueText(QStringLiteral("every hit"));
  auto* addButton = new QPushButton(QStringLiteral("Add"), this);
  auto* removeButton = new QPushButton(QStringLiteral("Remove"), this);
  removeButton->setObjectName(QStringLiteral("breakpointRemove"));
  about = new QLabel(this);
  about->setObjectName(QStringLiteral("breakpointAbout"));
  auto addEntered = [this] {
    // The text is cleared only on success, so a refused entry can be corrected instead of typed
    // again.
    if (add(entry->text(), static_cast<std::uint8_t>(kind->currentData().toInt()), logEntry->text(),
            fromHitEntry->value())) {
      entry->clear();
      logEntry->clear();
    }
  };
  connect(entry, &QLineEdit::returnPressed, this, addEntered);
  connect(addButton, &QPushButton::clicked, this, addEntered);
  connect(removeButton, &QPushButton::clicked, this, [this] {
    const int row = list->currentRow();
    // Rows follow the order of debugger.breakpoints(), so the row serves as its index. It is -1
    // with nothing selected.
    if (row < 0 || row >= static_cast<int>(debugger.breakpoints().size())) return;
    debugger.removeBreakpoint(debugger.breakpoints()[static_cast<std::size_t>(row)].id);
    refresh();
    emit changed();
  });
  connect(list, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* changedItem) {
    // itemChanged also fires while refresh fills the table. Without the filling test, building the
    // list would switch breakpoints on and off. Only column 0 has a check box.
    if (filling || changedItem->column() != 0) return;
    const int row = changedItem->row();
    if (row >= static_cast<int>(debugger.breakpoints().size())) return;
    debugger.enableBreakpoint(debugger.breakpoints()[static_cast<std::size_t>(row)].id,
                              changedItem->checkState() == Qt::Checked);
    emit changed();
  });
  auto* line = new QHBoxLayout;
  line->addWidget(entry, 2);
  line->addWidget(kind);
  line->addWidget(addButton);
  line->addWidget(removeButton);
  auto* second = new QHBoxLayout;
  second->addWidget(logEntry, 2);
  second->addWidget(fromHitEntry);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(line);
  layout->addLayout(second);
  layout->addWidget(list, 1);
  layout->addWidget(about);
  refresh();
}

// The library reads WHERE and its condition; a log message or a first hit is then given to each
// breakpoint it set, which is set again with them.
bool BreakpointList::add(const QString& text, std::uint8_t accessBits, const QString& log,
                         std::int64_t fromHit) {
  const Debugger::BreakpointsSet set =
      debugger.addBreakpoints(text.trimmed().toStdString(), accessBits);
  if (set.fault) {
    about->setText(fromStd(*set.fault));
    return false;
  }
  if (!log.trimmed().isEmpty() || fromHit > 0) {
    std::vector<BreakpointSpec> setups;
    for (int id : set.ids) {
      // The setup is copied because the breakpoint it belongs to is removed a few lines below.
      BreakpointSpec setup = debugger.breakpoint(id)->setup;
      setup.logMessage = log.trimmed().toStdString();
      setup.hitTarget = fromHit;
      setups.push_back(std::move(setup));
      // All the plain breakpoints go before the first completed one is set, so the old and new
      // ones do not stand side by side. The new ones get ids of their own.
      debugger.removeBreakpoint(id);
    }
    std::vector<int> made;
    for (const BreakpointSpec& setup : setups) {
      const BreakpointSet one = debugger.addBreakpoint(setup);
      if (one.fault) {
        // All or nothing: if one setup is refused, those already set are taken away again, and no
        // part of the entry remains.
        for (int id : made) debugger.removeBreakpoint(id);
        about->setText(fromStd(*one.fault));
        refresh();
        return false;
      }
      made.push_back(one.id);
    }
  }
  about->clear();
  refresh();
  emit changed();
  return true;
}

void BreakpointList::refresh() {
  // Held for the whole refill so that the itemChanged handler ignores the cells being set.
  filling = true;
  const std::vector<Breakpoint>& points = debugger.breakpoints();
  list->setRowCount(static_cast<int>(points.size()));
  for (int row = 0; row < static_cast<int>(points.size()); ++row) {
    const Breakpoint& point = points[static_cast<std::size_t>(row)];
    auto* on = new QTableWidgetItem;
    on->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    on->setCheckState(point.enabled ? Qt::Checked : Qt::Unchecked);
    // setItem deletes the cell that was there before, so refilling does not pile up old items.
    list->setItem(row, 0, on);
    list->setItem(row, 1, item(QString::number(point.id)));
    QString where = fromStd(debugger.describe(point.setup.first));
    if (point.setup.last != point.setup.first)
      where += QStringLiteral(" - ") + fromStd(debugger.describe(point.setup.last));
    list->setItem(row, 2, item(where));
    QStringList kinds;
    if (point.setup.access & access::execute) kinds << QStringLiteral("execute");
    if (point.setup.access & access::read) kinds << QStringLiteral("read");
    if (point.setup.access & access::write) kinds << QStringLiteral("write");
    list->setItem(row, 3, item(kinds.join(QStringLiteral(", "))));
    list->setItem(row, 4, item(QString::number(point.hits)));
    QString condition = fromStd(point.setup.condition);
    // A condition a == 3 with the message hit reads: a == 3; log "hit".
    if (!point.setup.logMessage.empty())
      condition += (condition.isEmpty() ? QString() : QStringLiteral("; ")) +
                   QStringLiteral("log \"") + fromStd(point.setup.logMessage) + QLatin1Char('"');
    list->setItem(row, 5, item(condition));
  }
  filling = false;
}

// --- Call stack ----------------------------------------------------------------------------------

CallStackView::CallStackView(Debugger& shown, QWidget* parent) : QWidget(parent), debugger(shown) {
  setObjectName(QStringLiteral("callStackView"));
  frames = new QListWidget(this);
  frames->setObjectName(QStringLiteral("callStack"));
  frames->setFont(fixedFont());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frames);
}

// Innermost first: the routine running now, then the one that called it, and so on.
void CallStackView::refresh() {
  const std::span<const CallFrame> stack = debugger.callStack();
  QStringList lines;
  // The last entry of the debugger's stack is the newest call, so walking backwards puts it on
  // top.
  for (auto frame = stack.rbegin(); frame != stack.rend(); ++frame) {
    lines << QStringLiteral("%1  %2 from %3")
                 .arg(frame->interrupt ? QStringLiteral("interrupt") : QStringLiteral("JSR      "),
                      fromStd(debugger.describe(frame->target)),
                      fromStd(debugger.describe(frame->call)));
  }
  if (lines.isEmpty()) lines << QStringLiteral("(no call recorded since the debugger opened)");
  // The list is rebuilt only when its length changes. Otherwise just the differing lines are
  // rewritten, which keeps the selection and the scroll position.
  if (frames->count() != lines.size()) {
    frames->clear();
    frames->addItems(lines);
    return;
  }
  for (int i = 0; i < lines.size(); ++i) {
    if (frames->item(i)->text() != lines[i]) frames->item(i)->setText(lines[i]);
  }
}

// --- Watches -------------------------------------------------------------------------------------

WatchList::WatchList(Debugger& shown, QWidget* parent) : QWidget(parent), debugger(shown) {
  setObjectName(QStringLiteral("watchList"));
  // The table itself is the store of watches: the expression's text in column 0 is read back and
  // evaluated at each refresh.
  list = fixedTable(this, "watches", {QStringLiteral("expression"), QStringLiteral("value")});
  entry = new QLineEdit(this);
  entry->setObjectName(QStringLiteral("watchEntry"));
  entry->setPlaceholderText(QStringLiteral("[$12], a + x, [lives] == 0"));
  auto* removeButton = new QPushButton(QStringLiteral("Remove"), this);
  connect(entry, &QLineEdit::returnPressed, this, [this] {
    add(entry->text());
    entry->clear();
  });
  connect(removeButton, &QPushButton::clicked, this, [this] {
    // currentRow is -1 when nothing is selected.
    if (list->currentRow() >= 0) list->removeRow(list->currentRow());
  });
  auto* line = new QHBoxLayout;
  line->addWidget(entry, 1);
  line->addWidget(removeButton);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(line);
  layout->addWidget(list, 1);
}

void WatchList::add(const QString& expression) {
  if (expression.trimmed().isEmpty()) return;
  const int row = list->rowCount();
  list->insertRow(row);
  list->setItem(row, 0, item(expression.trimmed()));
  // refresh reads and writes both cells of each row, so the value cell has to exist before it is
  // called.
  list->setItem(row, 1, item(QString()));
  refresh();
}

void WatchList::refresh() {
  for (int row = 0; row < list->rowCount(); ++row) {
    // A fault takes the place of the value and the row stays, so an expression that fails now is
    // tried again at the next refresh.
    const Debugger::Evaluated result = debugger.evaluate(list->item(row, 0)->text().toStdString());
    // The value appears in hexadecimal and decimal, so 18 reads $12  18.
    const QString text =
        result.fault ? fromStd(*result.fault)
                     : QStringLiteral("$%1  %2").arg(hex(*result.value, 2)).arg(*result.value);
    // Unchanged cells are left alone, which spares the table needless repaints.
    if (list->item(row, 1)->text() != text) list->item(row, 1)->setText(text);
  }
}

}  // namespace vorlix
