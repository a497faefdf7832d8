/*
 * Fills two submenus with one entry per slot at construction, then rewrites the entries' texts and
 * icons whenever either menu is about to open. Nothing about a slot is kept between openings: show
 * asks for a fresh View and looks at each slot again. Each entry's handler carries its own slot
 * number, so a choice goes straight to the caller's function.
 */
#include "SlotMenus.h"

#include <QAction>
#include <QIcon>
#include <QPixmap>
#include <utility>

#include "vorlix.h"

namespace vorlix {

namespace {

// The slot menus show each state's screen at a quarter of its size.
class SlotMenuStyle : public QProxyStyle {
 public:
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    // Qt scales menu icons down to this metric, so the platform's usual small size would shrink
    // the thumbnails.
    if (metric == PM_SmallIconSize) return kScreenHeight / 4;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

}  // namespace

SlotMenus::SlotMenus(QMenu& options, std::function<View()> view, Chosen save, Chosen load)
    : viewNow(std::move(view)), style(std::make_unique<SlotMenuStyle>()) {
  saveMenu = options.addMenu(QStringLiteral("Sa&ve state"));
  saveMenu->setObjectName(QStringLiteral("mnuOptionsSaveState"));
  loadMenu = options.addMenu(QStringLiteral("Load stat&e"));
  loadMenu->setObjectName(QStringLiteral("mnuOptionsLoadState"));
  for (int slot = 1; slot <= StateSlots::kSlots; ++slot) {
    const auto i = static_cast<std::size_t>(slot - 1);
    saveEntries[i] = saveMenu->addAction(QStringLiteral("Slot %1").arg(slot));
    saveEntries[i]->setObjectName(QStringLiteral("mnuOptionsSaveSlot%1").arg(slot));
    QObject::connect(saveEntries[i], &QAction::triggered, saveMenu, [save, slot] { save(slot); });
    loadEntries[i] = loadMenu->addAction(QStringLiteral("Slot %1").arg(slot));
    loadEntries[i]->setObjectName(QStringLiteral("mnuOptionsLoadSlot%1").arg(slot));
    QObject::connect(loadEntries[i], &QAction::triggered, loadMenu, [load, slot] { load(slot); });
  }
  for (QMenu* menu : {saveMenu, loadMenu}) {
    menu->menuAction()->setObjectName(menu->objectName());
    menu->setStyle(style.get());
    const bool saving = menu == saveMenu;
    QObject::connect(menu, &QMenu::aboutToShow, menu, [this, saving] { show(saving); });
  }
}

SlotMenus::~SlotMenus() {
  // The menus belong to the Options menu, and setStyle takes no ownership, so they must drop the
  // pointer before the style member is destroyed.
  for (QMenu* menu : {saveMenu, loadMenu}) menu->setStyle(nullptr);
}

void SlotMenus::setEnabled(bool saving, bool loading) {
  saveMenu->menuAction()->setEnabled(saving);
  loadMenu->menuAction()->setEnabled(loading);
}

void SlotMenus::show(bool saving) {
  const View view = viewNow();
  const auto& entries = saving ? saveEntries : loadEntries;
  for (int slot = 1; slot <= StateSlots::kSlots; ++slot) {
    QAction* action = entries[static_cast<std::size_t>(slot - 1)];
    const StateSlots::Look seen = view.files->look(view.romSetHash, slot);
    QString text = QStringLiteral("Slot %1").arg(slot);
    if (!seen.used) {
      text += QStringLiteral("  (empty)");
    } else if (!seen.fault.isEmpty()) {
      text += QStringLiteral("  (cannot be read)");
    } else {
      text += QStringLiteral("  ") + seen.saved.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }
    // Text after a tab lands in the menu's shortcut column; no shortcut is registered here.
    if (slot == view.slotInUse) text += saving ? QStringLiteral("\tF5") : QStringLiteral("\tF8");
    action->setText(text);
    // An empty icon clears the thumbnail left from an earlier opening.
    action->setIcon(seen.thumbnail.isNull() ? QIcon() : QIcon(QPixmap::fromImage(seen.thumbnail)));
    // An empty slot can be saved to but not loaded; one that cannot be read stays selectable.
    if (!saving) action->setEnabled(seen.used);
  }
  (saving ? saveMenu : loadMenu)->update();
}

}  // namespace vorlix
