// The player's state slots in the window (StateSlots.cpp): the slots of session/Slots.h under the
// user's data folder (on most desktops ~/.local/share/vorlix/states), with the time each was
// saved and its thumbnail as an image. Nothing is written but a slot the player saves to.
#pragma once

#include <QDateTime>
#include <QImage>
#include <QString>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "Slots.h"
#include "vorlix.h"

namespace vorlix {

class StateSlots {
 public:
  static constexpr int kSlots = kStateSlots;

  // root: the folder that holds the ROM sets' folders; empty for the standard one. Without a
  // standard one (no home folder) no slot is used and a save says why.
  explicit StateSlots(QString root = {});

  QString folderOf(std::uint64_t romSetHash) const;
  QString fileOf(std::uint64_t romSetHash, int slot) const;  // slot 1 to kSlots

  // What a slot holds, read without touching the machine.
  struct Look {
    bool used = false;  // a file is there
    QDateTime saved;    // when it was written
    QImage thumbnail;   // the screen it holds; null when the file cannot be read
    QString fault;      // why it cannot be read; empty when it can
  };
  Look look(std::uint64_t romSetHash, int slot) const;

  // Writes the machine's state into the slot; the fault when it cannot be written.
  std::optional<QString> save(const Machine& machine, int slot) const;
  // The slot's file, or why it cannot be read.
  struct Read {
    std::vector<std::uint8_t> bytes;
    std::optional<QString> fault;
  };
  Read read(std::uint64_t romSetHash, int slot) const;

 private:
  QString rootFolder;
  QString noFolder;  // why there is no standard folder
};

// A file named in the window, as the file system's bytes (for the core's file routines).
std::filesystem::path localPath(const QString& file);

// A state's thumbnail (packed colours, as thumbnail() gives them) as an image.
QImage thumbnailImage(const std::vector<std::uint32_t>& packed);

}  // namespace vorlix
