#include "X11WindowWatch.h"

#include <QCoreApplication>
#include <QWidget>

#ifdef VORLIX_HAVE_XCB
#include <xcb/xcb.h>
#endif

namespace vorlix {

X11WindowWatch::X11WindowWatch(const QWidget& window, std::function<void()> destroyed)
    : watched(window), onDestroyed(std::move(destroyed)) {
  QCoreApplication::instance()->installNativeEventFilter(this);
}

X11WindowWatch::~X11WindowWatch() {
  if (QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11WindowWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
#ifdef VORLIX_HAVE_XCB
  if (eventType != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  // Qt asks for structure notices on its own windows, so the notice of ours comes to us.
  const auto* destroyed = static_cast<const xcb_destroy_notify_event_t*>(message);
  const WId ours = watched.internalWinId();
  if (ours != 0 && destroyed->window == ours && onDestroyed) onDestroyed();
#else
  static_cast<void>(eventType);
  static_cast<void>(message);
#endif
  return false;  // Qt sees the notice too
}

}  // namespace vorlix
