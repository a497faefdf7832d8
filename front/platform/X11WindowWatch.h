// A main window destroyed by another X client (a tool, or a window manager that takes its frames
// down with it) sends the program no close request, and the frame loop would run on with nothing
// left to show or to close. The watch sees the X server's notice of the destruction and hands it
// on as a close.
#pragma once

#include <QAbstractNativeEventFilter>
#include <functional>

class QWidget;

namespace vorlix {

class X11WindowWatch : public QAbstractNativeEventFilter {
 public:
  // Watches the native window of `window` for as long as this lives; does nothing on other window
  // systems. `destroyed` runs inside the event pump that serves the notice.
  X11WindowWatch(const QWidget& window, std::function<void()> destroyed);
  ~X11WindowWatch() override;
  X11WindowWatch(const X11WindowWatch&) = delete;
  X11WindowWatch& operator=(const X11WindowWatch&) = delete;

  bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

 private:
  const QWidget& watched;
  std::function<void()> onDestroyed;
};

}  // namespace vorlix
