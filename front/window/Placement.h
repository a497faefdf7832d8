// Where the window is and how large: its first place, a saved place brought onto the desktop, the
// size a zoom asks for, full screen and back, and the place that is saved. The form frmVorlix
// keeps the menus and the choices; this keeps the geometry they lead to.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <QSize>

namespace vorlix {

class Placement {
 public:
  // client: the client area below the menu bar at zoom 1, in pixels.
  Placement(QMainWindow& placed, QSize zoomOne) : window(placed), client(zoomOne) {}

  // The client area at zoom 1 below the menu bar, centred on the screen.
  QRect startGeometry() const;
  // Moved and shrunk into the desktop's available area of the screen that holds most of it (the
  // primary screen when none does), so that a place saved on a screen since removed still opens
  // in view.
  QRect placedOnScreen(QRect wanted) const;

  // Zoom n makes the client area n times the one at zoom 1, about the window's centre and within
  // the screen; a maximised or full-screen window keeps its size and takes the zoom once it is a
  // plain window again (stateChanged).
  void fitToZoom(int zoom);
  // From now on, whether the window is to take the zoom once it is restored.
  void setFitPending(bool pending) { fitPending = pending; }
  // Full screen on, or off back to the window as it was (maximised, or at the zoom's size).
  void toggleFullScreen(int zoom);
  // Leaving full screen goes back to a plain window, not a maximised one.
  void forgetMaximised() { maximisedBeforeFullScreen = false; }
  // After a change of the window's state: a pending zoom fitted once the window is plain.
  void stateChanged(int zoom);

  // What is saved of the window: the size and place outside maximised and full screen, and
  // whether it is maximised (in full screen: whether it was before).
  struct Place {
    QRect normal;
    bool maximised = false;
    bool operator==(const Place&) const = default;
  };
  Place now() const;

 private:
  QMainWindow& window;
  QSize client;
  bool maximisedBeforeFullScreen = false;  // what leaving full screen goes back to
  bool fitPending = false;                 // the window is to take the zoom once it is restored
};

}  // namespace vorlix
