// The debugger's views of the program, each a client of the debugger library (Debugger.h): the
// registers and flags, the disassembly around an address with the assembler's labels and source
// lines, the breakpoint list, the call stack and the watch expressions. Edits are offered only
// while the machine is stopped (setStopped).
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Debugger.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableWidget;

namespace vorlix {

class RegistersPanel : public QWidget {
  Q_OBJECT

 public:
  explicit RegistersPanel(Debugger& debugger, QWidget* parent = nullptr);
  void refresh();
  void setStopped(bool stopped);
  // A register ("a", "pc") or flag ("c") as the panel's field shows it.
  QLineEdit* field(std::string_view name) const;
  QCheckBox* flag(char name) const;

 signals:
  void changed();  // a register or flag was set from the panel

 private:
  void store(std::string_view name, const QString& text);
  Debugger& debugger;
  std::array<QLineEdit*, 6> fields{};  // a x y sp p pc
  std::array<QCheckBox*, 7> flags{};   // n v b d i z c
  QLabel* counters = nullptr;
};

class DisassemblyView : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kRows = 48;
  static constexpr int kRowsAbove = 8;  // instructions shown before the one followed
  enum Column { Mark, Address, Bytes, Label, Instruction, Source, Columns };

  DisassemblyView(Debugger& debugger, QWidget* parent = nullptr);
  // The instructions around address, address marked as the next to run when it is pc.
  void showAround(std::int32_t address);
  // An address, a symbol or a source line ("demo.s:215"): false, with the reason shown, when it
  // names no code.
  bool goTo(std::string_view where);
  void refresh();  // the marks of pc and of the breakpoints, as they are now
  QTableWidget* table() const { return rows; }
  int rowOf(std::int32_t address) const;  // -1 when not shown
  std::int32_t addressAt(int row) const;
  std::int32_t selectedAddress() const;  // -1 when none

 signals:
  void toggleBreakpoint(std::int32_t address);  // a click in the margin
  void runToHere(std::int32_t address);

 private:
  std::int32_t startBefore(std::int32_t address) const;
  QString sourceText(const SourceLine& line);
  Debugger& debugger;
  QLineEdit* where = nullptr;
  QTableWidget* rows = nullptr;
  QLabel* about = nullptr;
  std::vector<std::int32_t> addresses;                  // of each row
  std::map<std::string, std::vector<QString>> sources;  // the source files read so far
};

class BreakpointList : public QWidget {
  Q_OBJECT

 public:
  explicit BreakpointList(Debugger& debugger, QWidget* parent = nullptr);
  void refresh();
  // "WHERE [if CONDITION]" as an execute, read or write breakpoint; with a log message, a
  // logpoint that logs it and goes on; stopping only from hit fromHit on. False with the fault
  // shown, and nothing set.
  bool add(const QString& text, std::uint8_t access, const QString& log = {},
           std::int64_t fromHit = 0);
  QTableWidget* table() const { return list; }

 signals:
  void changed();

 private:
  Debugger& debugger;
  QTableWidget* list = nullptr;
  QLineEdit* entry = nullptr;
  QComboBox* kind = nullptr;
  QLineEdit* logEntry = nullptr;
  QSpinBox* fromHitEntry = nullptr;
  QLabel* about = nullptr;
  bool filling = false;
};

class CallStackView : public QWidget {
  Q_OBJECT

 public:
  explicit CallStackView(Debugger& debugger, QWidget* parent = nullptr);
  void refresh();
  QListWidget* list() const { return frames; }

 private:
  Debugger& debugger;
  QListWidget* frames = nullptr;
};

class WatchList : public QWidget {
  Q_OBJECT

 public:
  explicit WatchList(Debugger& debugger, QWidget* parent = nullptr);
  void add(const QString& expression);
  void refresh();
  QTableWidget* table() const { return list; }

 private:
  Debugger& debugger;
  QTableWidget* list = nullptr;
  QLineEdit* entry = nullptr;
};

}  // namespace vorlix
