#include "X11Keyboard.h"

#include <QGuiApplication>

#ifdef VORLIX_HAVE_X11
// Xlib's headers define macros (None, KeyPress, Bool) that clash with Qt's names: included last,
// and only here.
#include <X11/XKBlib.h>
#endif

namespace vorlix {

bool useDetectableKeyRepeat() {
#ifdef VORLIX_HAVE_X11
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  if (x11 == nullptr || x11->display() == nullptr) return false;
  int major = XkbMajorVersion;
  int minor = XkbMinorVersion;
  if (XkbLibraryVersion(&major, &minor) == 0) return false;
  Bool supported = 0;
  return XkbSetDetectableAutoRepeat(x11->display(), 1, &supported) != 0 && supported != 0;
#else
  return false;
#endif
}

}  // namespace vorlix
