/*
 * Edits its own copy of the bindings and shows it as a two-level tree, the controls at the top and
 * the inputs of each beneath it. Add starts a wait, during which an event filter on the whole
 * application takes the next key press and padPressed the next pad input; both end in bindPressed.
 * Each change is made in the copy first and the tree is then rebuilt from it by fill, so the
 * places stored in the items match the lists they index. The caller reads the copy through
 * bindings(), so Cancel has nothing to undo here.
 */
#include "ControlsDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "KeyEvents.h"

namespace vorlix {

namespace {

constexpr int kControlRole = Qt::UserRole;    // on every item: the control's number
constexpr int kInputRole = Qt::UserRole + 1;  // on an input's item: its place in the control's list

QString fromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString nameOf(Control control) {
  return QString::fromLatin1(infoOf(control).name);
}

}  // namespace

ControlsDialog::ControlsDialog(const Bindings& bindings, QWidget* parent)
    : QDialog(parent), edited(bindings) {
  setObjectName(QStringLiteral("controlsDialog"));
  setWindowTitle(QStringLiteral("Controls"));

  list = new QTreeWidget(this);
  list->setObjectName(QStringLiteral("controlsList"));
  list->setColumnCount(1);
  list->header()->hide();
  list->setMinimumSize(280, 420);

  addButton = new QPushButton(QStringLiteral("&Add\u2026"), this);
  addButton->setObjectName(QStringLiteral("controlsAdd"));
  removeButton = new QPushButton(QStringLiteral("&Remove"), this);
  removeButton->setObjectName(QStringLiteral("controlsRemove"));
  auto* defaultsButton = new QPushButton(QStringLiteral("Restore &defaults"), this);
  defaultsButton->setObjectName(QStringLiteral("controlsDefaults"));
  // Push buttons in a dialog are auto-default unless told otherwise, and Return would then click
  // one of these instead of OK.
  for (QPushButton* button : {addButton, removeButton, defaultsButton})
    button->setAutoDefault(false);

  messageLabel = new QLabel(this);
  messageLabel->setObjectName(QStringLiteral("controlsMessage"));
  messageLabel->setWordWrap(true);
  padsLabel = new QLabel(this);
  padsLabel->setObjectName(QStringLiteral("controlsPads"));
  padsLabel->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);

  auto* side = new QVBoxLayout;
  side->addWidget(addButton);
  side->addWidget(removeButton);
  side->addStretch();
  side->addWidget(defaultsButton);
  auto* top = new QHBoxLayout;
  top->addWidget(list, 1);
  top->addLayout(side);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(messageLabel);
  layout->addWidget(padsLabel);
  layout->addWidget(buttons);

  connect(addButton, &QPushButton::clicked, this, [this] {
    if (const auto control = chosenControl()) startBinding(*control);
  });
  connect(removeButton, &QPushButton::clicked, this, [this] {
    const QTreeWidgetItem* item = list->currentItem();
    if (item == nullptr || item->parent() == nullptr) return;
    const auto control = static_cast<Control>(item->data(0, kControlRole).toInt());
    // Taken as a copy: unbind edits the very list this is read from, and the message after it
    // still needs the input's name.
    const Input input =
        edited.of(control)[static_cast<std::size_t>(item->data(0, kInputRole).toInt())];
    edited.unbind(control, input);
    say(QStringLiteral("%1: %2 removed.").arg(nameOf(control), fromUtf8(inputName(input))));
    fill();
  });
  connect(defaultsButton, &QPushButton::clicked, this, [this] {
    // Ends the wait before fill, which enables Add only when nothing is waited for; the next key
    // is then not added to the restored defaults.
    stopWaiting();
    edited = Bindings::defaults();
    say(QStringLiteral("The default controls are back."));
    fill();
  });
  // The current item is null while the list is being cleared. Remove is then disabled, but shown
  // keeps its value, and that is how fill finds the same control again.
  connect(list, &QTreeWidget::currentItemChanged, this, [this] {
    const QTreeWidgetItem* item = list->currentItem();
    removeButton->setEnabled(item != nullptr && item->parent() != nullptr);
    if (const auto control = chosenControl()) shown = *control;
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  say(QStringLiteral("Choose a control and Add, then press the key or pad button for it."));
  setPads({});
  fill();
}

ControlsDialog::~ControlsDialog() {
  // A wait can still be on when the dialog is destroyed; the filter comes off the application
  // here.
  stopWaiting();
}

void ControlsDialog::startBinding(Control control) {
  // A call during a wait only changes the control waited for, as the filter is in place already.
  // waitingFor must be set before fill, which greys out Add by it.
  if (!waitingFor) qApp->installEventFilter(this);  // every key, whichever widget has the focus
  waitingFor = control;
  shown = control;
  fill();
  say(QStringLiteral("Press a key or a pad button, or push a stick, for %1 (Escape stops).")
          .arg(nameOf(control)));
}

void ControlsDialog::padPressed(const Input& input) {
  // Outside a wait a pad press changes nothing in the dialog.
  if (waitingFor) bindPressed(input);
}

// A mapped pad "A" and a raw joystick "B" give "Pads: A, B (joystick)."; an empty list gives the
// "none connected" text.
void ControlsDialog::setPads(const std::vector<Gamepads::PadInfo>& pads) {
  QStringList names;
  for (const Gamepads::PadInfo& pad : pads) {
    names << fromUtf8(pad.name) + (pad.controller ? QString() : QStringLiteral(" (joystick)"));
  }
  padsLabel->setText(names.isEmpty()
                         ? QStringLiteral("Pads: none connected.")
                         : QStringLiteral("Pads: ") + names.join(QStringLiteral(", ")) + u'.');
}

QString ControlsDialog::message() const {
  return messageLabel->text();
}

// Sees the events of every object in the application while a wait is on. Returning true swallows
// the event, so a key pressed for a binding neither moves the list's selection nor clicks a
// button.
bool ControlsDialog::eventFilter(QObject* watched, QEvent* event) {
  if (!waitingFor) return QDialog::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ShortcutOverride:
      event->accept();  // a mnemonic or shortcut must not take the key: it comes as a press
      return true;
    case QEvent::KeyRelease:
      return true;
    case QEvent::KeyPress: {
      const auto* press = static_cast<QKeyEvent*>(event);
      // Repeats come from a key that was down already, such as the one that chose Add by its
      // mnemonic; only a fresh press is bound.
      if (press->isAutoRepeat()) return true;
      const HostKey key = hostKeyOf(*press);
      // Escape is caught here, or QDialog would take it as Cancel and close. It ends the wait
      // without binding, and the message says why it cannot be bound.
      if (key.code == kKeyEscape) {
        stopWaiting();
        say(fromUtf8(refusalOf(Input::key(key.physical))));
      } else if (key.physical == 0) {
        // Physical key 0 stands for a key without a number of its own. The wait goes on, so that
        // another key can be pressed straight away.
        say(QStringLiteral("That key cannot be told from others; choose another."));
      } else {
        bindPressed(Input::key(key.physical));
      }
      return true;
    }
    default:
      // Mouse and paint events pass, so the dialog's buttons can still be clicked during a wait.
      return QDialog::eventFilter(watched, event);
  }
}

// Needs a wait in progress, since it reads waitingFor unchecked; both callers test it first. All
// three outcomes end the wait, a refusal too, so another try needs Add again.
void ControlsDialog::bindPressed(const Input& input) {
  const Control control = *waitingFor;
  const QString name = fromUtf8(inputName(input));
  switch (edited.bind(control, input)) {
    case Bindings::Outcome::Bound:
      say(QStringLiteral("%1: %2 added.").arg(nameOf(control), name));
      break;
    case Bindings::Outcome::AlreadyBound:
      say(QStringLiteral("%1: %2 is bound to it already.").arg(nameOf(control), name));
      break;
    case Bindings::Outcome::Refused:
      say(fromUtf8(refusalOf(input)));
      break;
  }
  // Comes before fill, which would otherwise leave Add disabled.
  stopWaiting();
  fill();
}

// Does nothing when no wait is on, so callers need not ask first.
void ControlsDialog::stopWaiting() {
  if (waitingFor) qApp->removeEventFilter(this);
  waitingFor.reset();
}

// Clearing deletes every item, so no item pointer may be kept across a call. An input that was
// chosen is not chosen again: the choice goes to its control, which leaves Remove disabled after
// each rebuild.
void ControlsDialog::fill() {
  list->clear();
  QTreeWidgetItem* current = nullptr;
  for (const ControlInfo& info : kControls) {
    auto* item = new QTreeWidgetItem(list, QStringList{QString::fromLatin1(info.name)});
    item->setData(0, kControlRole, static_cast<int>(info.control));
    const std::vector<Input>& inputs = edited.of(info.control);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      auto* child = new QTreeWidgetItem(item, QStringList{fromUtf8(inputName(inputs[i]))});
      child->setData(0, kControlRole, static_cast<int>(info.control));
      // The place in the control's list, which Remove uses as an index; it holds only until that
      // list next changes.
      child->setData(0, kInputRole, static_cast<int>(i));
    }
    if (info.control == shown) current = item;
  }
  list->expandAll();
  list->setCurrentItem(current);
  addButton->setEnabled(!waitingFor);
}

std::optional<Control> ControlsDialog::chosenControl() const {
  const QTreeWidgetItem* item = list->currentItem();
  if (item == nullptr) return std::nullopt;
  // Items of both levels carry the control's number, so with an input chosen Add binds to the
  // control above it.
  return static_cast<Control>(item->data(0, kControlRole).toInt());
}

void ControlsDialog::say(const QString& text) {
  messageLabel->setText(text);
}

}  // namespace vorlix
