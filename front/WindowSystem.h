// How the window talks to the window system, chosen before the application starts.
#pragma once

#include <QByteArray>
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

}  // namespace vorlix
