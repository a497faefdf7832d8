// The Options menu's two slot menus, "Save state" and "Load state": an entry per slot in each,
// which shows the slot's screen, when it was saved and, for the slot in use, its key, as the menu
// opens. A chosen entry goes to the form's handler for that slot; the form keeps the slots' files
// and what a save or a load does.
#pragma once

#include <QMenu>
#include <QProxyStyle>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "StateSlots.h"

namespace vorlix {

class SlotMenus {
 public:
  // What the entries show: the slots of the running ROM set, and the one in use.
  struct View {
    const StateSlots* files = nullptr;
    std::uint64_t romSetHash = 0;
    int slotInUse = 1;
  };
  using Chosen = std::function<void(int slot)>;

  // Adds both menus to options; view is asked each time one of them opens.
  SlotMenus(QMenu& options, std::function<View()> view, Chosen save, Chosen load);
  ~SlotMenus();  // the menus let go of the style before it goes
  SlotMenus(const SlotMenus&) = delete;
  SlotMenus& operator=(const SlotMenus&) = delete;

  // Whether a state can be saved and loaded now (the menus' own entries in the Options menu).
  void setEnabled(bool saving, bool loading);

 private:
  void show(bool saving);  // the slots as they are now

  std::function<View()> viewNow;
  std::unique_ptr<QProxyStyle> style;  // thumbnails large enough to tell apart
  QMenu* saveMenu = nullptr;
  QMenu* loadMenu = nullptr;
  std::array<QAction*, StateSlots::kSlots> saveEntries{};
  std::array<QAction*, StateSlots::kSlots> loadEntries{};
};

}  // namespace vorlix
