// The Controls dialog (Options > "Controls..."): every cabinet control with the keys and pad
// inputs bound to it. A binding is added by pressing it (a key, a pad button, a stick pushed),
// removed, or all restored to the defaults; OK keeps the changes, Cancel drops them. It edits a
// copy of the window's bindings.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "Bindings.h"
#include "Gamepads.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vorlix {

class ControlsDialog : public QDialog {
  Q_OBJECT

 public:
  explicit ControlsDialog(const Bindings& bindings, QWidget* parent = nullptr);
  ~ControlsDialog() override;

  const Bindings& bindings() const { return edited; }

  // Waits for the next key, pad button or stick direction, and binds it to control ("Add...").
  void startBinding(Control control);
  bool waiting() const { return waitingFor.has_value(); }
  // A pad input pressed while the dialog is open; the window hands them on.
  void padPressed(const Input& input);
  void setPads(const std::vector<Gamepads::PadInfo>& pads);
  QString message() const;  // what the last action said

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void bindPressed(const Input& input);
  void stopWaiting();
  void fill();  // the list from the bindings, the chosen control kept chosen
  std::optional<Control> chosenControl() const;
  void say(const QString& text);

  Bindings edited;
  std::optional<Control> waitingFor;
  Control shown = Control::Start1;  // the control chosen last
  QTreeWidget* list = nullptr;
  QPushButton* addButton = nullptr;
  QPushButton* removeButton = nullptr;
  QLabel* messageLabel = nullptr;
  QLabel* padsLabel = nullptr;
};

}  // namespace vorlix
