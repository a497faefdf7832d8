// How the window talks to the window system, chosen before the application starts.
#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QString>
#include <QtGlobal>

namespace vorlix {

// On X, Qt hands a repainted picture to the server through shared memory and then waits until
// the server is done with it before it paints again: a round trip for every drawn frame. Our
// repaints cover only the few pixels a frame changed, which the socket carries at once, so the
// images go through the socket instead. A choice already made in the environment is kept; other
// window systems do not read the setting.
inline void chooseImageTransfer() {
  if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
}

// The window's pump runs after every frame. Qt's default event loop here goes through GLib, whose
// every pass takes locks and keeps books for sources the window does not use; Qt's own loop for
// Unix serves the same events in less time. A GTK platform theme needs GLib's loop for its own
// widgets, so it keeps it; a choice already made in the environment (QT_NO_GLIB, set even to
// nothing) is kept too.
inline void chooseEventLoop() {
  if (qEnvironmentVariableIsSet("QT_NO_GLIB")) return;
  if (qEnvironmentVariable("QT_QPA_PLATFORMTHEME")
          .contains(QLatin1String("gtk"), Qt::CaseInsensitive)) {
    return;
  }
  qputenv("QT_NO_GLIB", "1");
}

// Qt's desktop integration (the menu bar's global menus, the accessibility bridge) asks the
// session bus for its services. With no address for the bus, and no bus of the user's own session
// at $XDG_RUNTIME_DIR/bus, the bus library would start one, through the first "dbus-launch" it
// finds on the PATH: with "." in the PATH, a program of that name in the folder the window was
// started from. The window needs no bus that it would have to start, so then the address names a
// place where no bus can be: the services are simply not there. An address already set, and a
// bus of the user's own, are used as always.
inline void avoidStartingASessionBus() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"))) return;
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/dev/null");
}

// Outside a desktop session (su, ssh, a console) no XDG_RUNTIME_DIR is set: Qt then makes a private
// folder of its own under /tmp and says so as the application starts, although nothing is wrong
// and nothing is asked of the player. That note alone is left out; every other message passes.
inline bool isRuntimeFolderNote(const QString& text) {
  return text.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set"));
}

// Everything the program chooses before the application starts; benchmarks and tests that run
// the window as the program does call it too.
inline void prepareWindowSystem() {
  chooseImageTransfer();
  chooseEventLoop();
  avoidStartingASessionBus();
}

}  // namespace vorlix
