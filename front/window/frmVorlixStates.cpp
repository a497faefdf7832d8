// The main window's saved states, rewind, frame advance, fast forward and movies: the entries of
// the Options menu and the window keys that serve them, over the machine's Timeline.
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <chrono>

#include "Files.h"
#include "KeyMap.h"
#include "UserFolders.h"
#include "frmVorlix.h"

namespace vorlix {

namespace {

// What a key or entry that a movie turns off says instead of doing nothing: loading a state or
// rewinding would make a recording lie, or leave the movie that plays.
QString offDuringMovie(const QString& what, Timeline::Mode mode) {
  return mode == Timeline::Mode::Recording ? what + QStringLiteral(" is off while a movie records")
                                           : what + QStringLiteral(" is off while a movie plays");
}

QString movieName(const QString& file) {
  return QFileInfo(file).fileName();
}

QString fromStd(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

void frmVorlix::buildStateMenus(QMenu* options) {
  options->addSeparator();
  slotMenus = std::make_unique<SlotMenus>(
      *options,
      [this] {
        return SlotMenus::View{&slotFiles, emulator->romSetHash(), slotInUse};
      },
      [this](int slot) { mnuOptionsSaveState_Click(slot); },
      [this](int slot) { mnuOptionsLoadState_Click(slot); });
  mnuOptionsLoadStateFile =
      addEntry(options, "mnuOptionsLoadStateFile", QStringLiteral("Load state from file\u2026"),
               &frmVorlix::mnuOptionsLoadStateFile_Click);
  mnuOptionsUndoLoad = addEntry(options, "mnuOptionsUndoLoad", QStringLiteral("&Undo load"),
                                &frmVorlix::mnuOptionsUndoLoad_Click);
  mnuOptionsRewind =
      addEntry(options, "mnuOptionsRewind", QStringLiteral("Re&wind (hold Backspace)"),
               &frmVorlix::mnuOptionsRewind_Click);
  mnuOptionsFrameAdvance =
      addEntry(options, "mnuOptionsFrameAdvance", QStringLiteral("Frame &advance\t\\"),
               &frmVorlix::mnuOptionsFrameAdvance_Click);
  options->addSeparator();
  mnuOptionsRecordMovie =
      addEntry(options, "mnuOptionsRecordMovie", QStringLiteral("Record mov&ie\u2026"),
               &frmVorlix::mnuOptionsRecordMovie_Click);
  mnuOptionsRecordMovieFromPowerOn = addEntry(options, "mnuOptionsRecordMovieFromPowerOn",
                                              QStringLiteral("Record movie from power-o&n\u2026"),
                                              &frmVorlix::mnuOptionsRecordMovieFromPowerOn_Click);
  mnuOptionsStopRecording =
      addEntry(options, "mnuOptionsStopRecording", QStringLiteral("Stop recordin&g"),
               &frmVorlix::mnuOptionsStopRecording_Click);
  mnuOptionsPlayMovie =
      addEntry(options, "mnuOptionsPlayMovie", QStringLiteral("Pla&y movie\u2026"),
               &frmVorlix::mnuOptionsPlayMovie_Click);
  mnuOptionsStopRecording->setEnabled(false);
}

// --- Between frames ------------------------------------------------------------------------------

void frmVorlix::betweenFrames() {
  followHeldKeys();
  // A movie or a loaded state may change the machine's frame skip: the marks show it, but the
  // player's own choice is what stays saved.
  if (emulator->frameSkip != markedFrameSkip) markFrameSkip();
  if (course->playbackFinished()) finishPlayback();
}

// Backspace held rewinds, when rewind is on; Tab held is fast forward (Pacing.h gives what each
// does to the pace). While paused, Backspace steps back one state per press instead (commandKey).
// The loop's pace is set only when what it follows changes.
void frmVorlix::followHeldKeys() {
  const auto& keys = emulator->board.keyState;
  course->setRewinding(keys[kRewindKeyCode] != 0 && !frameLoop->paused());
  PacingChoices asked;
  asked.realTime = choices.realTime;
  asked.fastForward = keys[kFastForwardKeyCode] != 0;
  asked.rewinding = course->rewinding();
  const Pace pace = pacingRule(asked);
  if (pace != frameLoop->pace()) frameLoop->setPace(pace);
  course->setStateInterval(pace.keepEveryFrame ? 0.0 : Timeline::kUnpacedStateInterval);
}

void frmVorlix::updateStateEntries() {
  const bool ready = emulator->ready();
  const Timeline::Mode mode = course->mode();
  const bool free = ready && mode == Timeline::Mode::Free;
  slotMenus->setEnabled(ready, free);
  mnuOptionsLoadStateFile->setEnabled(free);
  mnuOptionsUndoLoad->setEnabled(free && course->canUndoLoad());
  mnuOptionsFrameAdvance->setEnabled(frameLoop->state() == FrameLoop::State::Running);
  mnuOptionsRecordMovie->setEnabled(free);
  mnuOptionsRecordMovieFromPowerOn->setEnabled(free);
  mnuOptionsStopRecording->setEnabled(mode == Timeline::Mode::Recording);
  mnuOptionsPlayMovie->setEnabled(free);
  const bool playing = mode == Timeline::Mode::Playing;
  for (QAction* action : {mnuFileReset, mnuFrameSkip1, mnuFrameSkip2, mnuFrameSkip3}) {
    action->setEnabled(!playing);
  }
}

void frmVorlix::resumeStopped() {
  updateStateEntries();
  if (frameLoop->state() == FrameLoop::State::Stopped) frameLoop->run();
}

void frmVorlix::messageBox(QMessageBox::Icon icon, const QString& text) {
  QMessageBox box(icon, QStringLiteral("Vorlix"), text, QMessageBox::Ok, this);
  execModal(box);
}

// --- Slots ---------------------------------------------------------------------------------------

void frmVorlix::mnuOptionsSaveState_Click(int slot) {
  if (!emulator->ready() || slot < 1 || slot > StateSlots::kSlots) return;
  if (auto fault = slotFiles.save(*emulator, slot)) {
    messageBox(
        QMessageBox::Warning,
        QStringLiteral("The state could not be saved in slot %1: %2.").arg(slot).arg(*fault));
    return;
  }
  slotInUse = slot;
  showMessage(QStringLiteral("State saved in slot %1").arg(slot));
}

void frmVorlix::mnuOptionsLoadState_Click(int slot) {
  if (!emulator->ready()) return;
  if (course->mode() != Timeline::Mode::Free) {
    showMessage(offDuringMovie(QStringLiteral("Loading a state"), course->mode()));
    return;
  }
  if (slot < 1 || slot > StateSlots::kSlots) return;
  if (!QFileInfo::exists(slotFiles.fileOf(emulator->romSetHash(), slot))) {
    showMessage(QStringLiteral("Slot %1 is empty").arg(slot));
    return;
  }
  const StateSlots::Read file = slotFiles.read(emulator->romSetHash(), slot);
  std::optional<QString> fault = file.fault;
  if (!fault) {
    debuggerAround([&] {
      if (auto refused = course->load(file.bytes)) fault = fromStd(*refused);
    });
  }
  if (fault) {
    messageBox(QMessageBox::Warning,
               QStringLiteral("The state in slot %1 cannot be loaded: %2.").arg(slot).arg(*fault));
    return;
  }
  slotInUse = slot;
  picScreen->showChanges();  // at once, even while paused
  showMessage(QStringLiteral("State loaded from slot %1").arg(slot));
  resumeStopped();
}

void frmVorlix::mnuOptionsLoadStateFile_Click() {
  const UserFolder home = userHomeFolder();
  QFileDialog dialog(
      this, QStringLiteral("Load state"),
      home.folder.empty() ? QDir::currentPath() : QFile::decodeName(home.folder.c_str()),
      QStringLiteral("States (*.vstate)"));
  dialog.setObjectName(QStringLiteral("stateFile"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  loadStateFile(dialog.selectedFiles().front());
}

// A state file of the player's own (chosen, or dropped on the window), loaded as a slot is.
void frmVorlix::loadStateFile(const QString& file) {
  if (!emulator->ready()) return;
  if (course->mode() != Timeline::Mode::Free) {
    showMessage(offDuringMovie(QStringLiteral("Loading a state"), course->mode()));
    return;
  }
  const FileRead read = readFileBytes(localPath(file), kMaxStateFile);
  std::optional<std::string> fault = read.fault;
  if (!fault) fault = course->load(read.bytes);
  if (fault) {
    messageBox(QMessageBox::Warning, QStringLiteral("The state in %1 cannot be loaded: %2.")
                                         .arg(QFileInfo(file).fileName(), fromStd(*fault)));
    return;
  }
  picScreen->showChanges();
  showMessage(QStringLiteral("State loaded from ") + QFileInfo(file).fileName());
  resumeStopped();
}

void frmVorlix::mnuOptionsUndoLoad_Click() {
  bool undone = false;
  debuggerAround([&] { undone = course->undoLoad(); });
  if (!undone) return;
  picScreen->showChanges();
  showMessage(QStringLiteral("Load undone"));
  resumeStopped();
}

void frmVorlix::mnuOptionsRewind_Click() {
  choices.rewind = mnuOptionsRewind->isChecked();
  course->setRewindKept(choices.rewind);
  followHeldKeys();  // a rewind under way ends with the ring
  if (playerActing) {
    showMessage(choices.rewind ? QStringLiteral("Rewind on") : QStringLiteral("Rewind off"));
  }
  rememberChoices();
}

void frmVorlix::mnuOptionsFrameAdvance_Click() {
  frameLoop->advanceFrame();
}

// --- Movies --------------------------------------------------------------------------------------

// A movie's file from a dialog, which holds the loop; empty when the player cancels. A movie to
// be written gets its ending if the name has none.
QString frmVorlix::rewindRefusal() const {
  return offDuringMovie(QStringLiteral("Rewind"), course->mode());
}

QString frmVorlix::askForMovie(const QString& title, bool writing) {
  // Without a home folder of the player's (HOME unset or relative) the dialog starts in the
  // working folder rather than at the root of the file system.
  const UserFolder home = userHomeFolder();
  const QString startIn =
      home.folder.empty() ? QDir::currentPath() : QFile::decodeName(home.folder.c_str());
  QFileDialog dialog(this, title, movieFile.isEmpty() ? startIn : movieFile,
                     QStringLiteral("Movies (*.vmovie)"));
  dialog.setObjectName(QStringLiteral("movieFile"));
  if (writing) {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("vmovie"));
  } else {
    dialog.setFileMode(QFileDialog::ExistingFile);
  }
  if (execModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().front();
}

void frmVorlix::mnuOptionsRecordMovie_Click() {
  const QString file = askForMovie(QStringLiteral("Record movie"), true);
  if (!file.isEmpty()) recordMovie(file, false);
}

void frmVorlix::mnuOptionsRecordMovieFromPowerOn_Click() {
  const QString file = askForMovie(QStringLiteral("Record movie from power-on"), true);
  if (!file.isEmpty()) recordMovie(file, true);
}

// The folder is checked first, so that a recording is not made only to be lost at its end.
void frmVorlix::recordMovie(const QString& file, bool fromPowerOn) {
  if (!emulator->ready() || course->mode() != Timeline::Mode::Free) return;
  const QFileInfo folder(QFileInfo(file).absolutePath());
  if (!folder.isDir() || !folder.isWritable()) {
    messageBox(
        QMessageBox::Warning,
        QStringLiteral("The movie cannot be recorded as %1: the folder %2 cannot be written.")
            .arg(file, folder.filePath()));
    return;
  }
  movieFile = file;
  if (fromPowerOn) {
    const auto seed =
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    course->recordFromPowerOn(seed);
  } else {
    course->recordFromHere();
  }
  controls.follow();  // power-on lets every key go; what the player holds counts again
  showMessage(QStringLiteral("Recording ") + movieName(file));
  resumeStopped();
}

// A movie that cannot be written where it was meant to go is offered another place: nothing
// recorded is dropped unless the player says so.
void frmVorlix::mnuOptionsStopRecording_Click() {
  const std::optional<Movie> movie = course->stopRecording();
  updateStateEntries();
  if (!movie) return;
  QString file = movieFile;
  while (auto fault = writeMovieFile(*movie, localPath(file))) {
    messageBox(
        QMessageBox::Warning,
        QStringLiteral("The movie could not be saved as %1: %2.").arg(file, fromStd(*fault)));
    file = askForMovie(QStringLiteral("Save the movie"), true);
    if (file.isEmpty()) return;
  }
  movieFile = file;
  showMessage(QStringLiteral("Movie saved: %1, %2 frames").arg(movieName(file)).arg(movie->frames));
}

void frmVorlix::mnuOptionsPlayMovie_Click() {
  const QString file = askForMovie(QStringLiteral("Play movie"), false);
  if (!file.isEmpty()) playMovie(file);
}

void frmVorlix::playMovie(const QString& file) {
  if (!emulator->ready() || course->mode() != Timeline::Mode::Free) return;
  MovieRead read = readMovieFile(localPath(file));
  std::optional<std::string> fault = read.fault;
  if (!fault) debuggerAround([&] { fault = course->play(std::move(read.movie)); });
  if (fault) {
    messageBox(QMessageBox::Warning,
               QStringLiteral("%1 cannot be played: %2.").arg(movieName(file), fromStd(*fault)));
    return;
  }
  movieFile = file;
  picScreen->showChanges();
  showMessage(QStringLiteral("Playing ") + movieName(file));
  resumeStopped();
}

QString frmVorlix::endPlayback() {
  const QString verdict = fromStd(course->stopPlayback());
  controls.follow();  // the controls are the player's again
  updateStateEntries();
  return verdict;
}

// The verdict is a note over the picture; with the notes off, a message box, so that it is
// never lost.
void frmVorlix::finishPlayback() {
  const bool verified = !course->playbackDiverged();
  const QString verdict = endPlayback();
  const QString said = QStringLiteral("%1: %2").arg(movieName(movieFile), verdict);
  if (choices.messages) {
    showMessage(said);
  } else {
    messageBox(verified ? QMessageBox::Information : QMessageBox::Warning, said);
  }
}

}  // namespace vorlix
