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
#include "frmVorlix.h"

namespace vorlix {

namespace {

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
  if (!emulator->ready() || course->mode() != Timeline::Mode::Free) return;
  if (slot < 1 || slot > StateSlots::kSlots) return;
  if (!QFileInfo::exists(slotFiles.fileOf(emulator->romSetHash(), slot))) {
    showMessage(QStringLiteral("Slot %1 is empty").arg(slot));
    return;
  }
  const StateSlots::Read file = slotFiles.read(emulator->romSetHash(), slot);
  std::optional<QString> fault = file.fault;
  if (!fault) {
    if (auto refused = course->load(file.bytes)) fault = fromStd(*refused);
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

void frmVorlix::mnuOptionsUndoLoad_Click() {
  if (!course->undoLoad()) return;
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
QString frmVorlix::askForMovie(const QString& title, bool writing) {
  QFileDialog dialog(this, title, movieFile.isEmpty() ? QDir::homePath() : movieFile,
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
  if (!fault) fault = course->play(std::move(read.movie));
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
