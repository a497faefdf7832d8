// The debugger's memory view: the processor's 64 KB in hex and as text, sixteen bytes a row, the
// bytes that changed since the machine last stopped marked, the region of the board's memory map
// that each byte lies in named, a byte edited in place while the machine is stopped, and a way to
// go to an address or a symbol.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "vorlix.h"

class QLabel;
class QLineEdit;
class QTableView;

namespace vorlix {

// Rows of 16 bytes from 0x0000, then a column of their text.
class MemoryModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kBytesPerRow = 16;
  static constexpr int kTextColumn = kBytesPerRow;

  explicit MemoryModel(const Machine& machine, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  static std::int32_t addressOf(const QModelIndex& index);  // -1 for the text column
  QModelIndex indexOf(std::int32_t address) const;

  // Edits go through here, and only while it is set (the machine stopped); it says whether the
  // byte was stored.
  void setEditor(std::function<bool(std::int32_t address, std::uint8_t byte)> store);
  // The machine stopped here: what it holds now is what later changes are marked against.
  void markStop();
  // Whether the byte differs from what it held at the last stop.
  bool changed(std::int32_t address) const;
  // The rows first to last show the machine as it is now.
  void refreshRows(int first, int last);

 private:
  const Machine& machine;
  std::unique_ptr<std::array<std::uint8_t, 0x10000>> atStop;  // the 64 KB at the last stop
  std::function<bool(std::int32_t, std::uint8_t)> editor;
};

class MemoryView : public QWidget {
  Q_OBJECT

 public:
  // lookUp turns a symbol into an address; empty: numbers only.
  using LookUp = std::function<std::optional<std::int32_t>(std::string_view text)>;
  explicit MemoryView(const Machine& machine, QWidget* parent = nullptr);

  MemoryModel& model() { return *bytes; }
  QTableView* table() const { return view; }
  void setLookUp(LookUp lookUp) { symbols = std::move(lookUp); }
  // Shows address at the top and selects it; false for text that names no address.
  bool goTo(std::int32_t address);
  bool goTo(std::string_view where);
  // The visible rows brought up to date; nothing when the view is hidden.
  void refresh();
  std::int32_t selectedAddress() const;  // -1 when none

 signals:
  void selected(std::int32_t address);

 private:
  void describeSelection();

  MemoryModel* bytes = nullptr;
  QTableView* view = nullptr;
  QLineEdit* where = nullptr;
  QLabel* about = nullptr;
  LookUp symbols;
};

// "$1A2B", "0x1a2b", "1a2b" (hex) or "#6699" (decimal) as an address of 0x0000 to 0xFFFF.
std::optional<std::int32_t> parseAddress(std::string_view text);

}  // namespace vorlix
