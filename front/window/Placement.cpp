/*
 * Works out where the main window goes and how large it is, within the area its screen leaves
 * available. A zoom resizes only a plain window; while it is maximised or full screen the fit is
 * remembered in fitPending, and stateChanged, given the zoom again, carries it out later.
 */
#include "Placement.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <algorithm>

namespace vorlix {

namespace {

QRect availableOf(const QScreen* screen) {
  return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
}

// wanted moved, as little as it takes, inside available (its size already within it).
QRect keptInside(QRect wanted, const QRect& available) {
  // The inner max keeps clamp's upper bound from falling below its lower one: a width of 800 in an
  // area from 0 to 799 would give -1, and becomes 0.
  wanted.moveLeft(std::clamp(wanted.left(), available.left(),
                             std::max(available.left(), available.right() - wanted.width())));
  wanted.moveTop(std::clamp(wanted.top(), available.top(),
                            std::max(available.top(), available.bottom() - wanted.height())));
  return wanted;
}

}  // namespace

QRect Placement::startGeometry() const {
  const QSize size(client.width(), client.height() + window.menuBar()->sizeHint().height());
  return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, availableOf(window.screen()));
}

QRect Placement::placedOnScreen(QRect wanted) const {
  const QScreen* on = QGuiApplication::screenAt(wanted.center());
  // The centre may lie on no screen at all, as when a monitor is gone; the window's current screen
  // then serves. The size is cut first, because keptInside only moves.
  if (on == nullptr) on = window.screen();
  const QRect available = availableOf(on);
  wanted.setSize(wanted.size().boundedTo(available.size()));
  return keptInside(wanted, available);
}

void Placement::fitToZoom(int zoom) {
  fitPending = window.isMaximized() || window.isFullScreen();
  if (fitPending) return;
  // setGeometry takes the size without the window's frame, so the frame's share is taken off the
  // available area.
  const QSize frame = window.frameGeometry().size() - window.geometry().size();
  const QRect available = availableOf(window.screen());
  QRect wanted(QPoint(0, 0), QSize(client.width() * zoom,
                                   client.height() * zoom + window.menuBar()->sizeHint().height())
                                 .boundedTo(available.size() - frame));
  wanted.moveCenter(window.geometry().center());
  window.setGeometry(keptInside(wanted, available));
}

void Placement::toggleFullScreen(int zoom) {
  if (window.isFullScreen()) {
    if (maximisedBeforeFullScreen) {
      window.showMaximized();
    } else {
      window.showNormal();
      // Comes after showNormal: while the window is still full screen, fitToZoom would only mark
      // the fit as pending.
      fitToZoom(zoom);
    }
  } else {
    maximisedBeforeFullScreen = window.isMaximized();
    window.showFullScreen();
  }
}

void Placement::stateChanged(int zoom) {
  // A zoom chosen while maximised (or from full screen back to maximised) sizes the window once
  // it is a plain window again, so that the zoom ticked is the window's.
  if (fitPending && (window.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized |
                                             Qt::WindowFullScreen)) == Qt::WindowNoState) {
    fitToZoom(zoom);
  }
}

// For a maximised or full screen window the rectangle is the one it returns to, and full screen
// reports the maximised state it was entered from.
Placement::Place Placement::now() const {
  const bool filled = window.isMaximized() || window.isFullScreen();
  return {filled ? window.normalGeometry() : window.geometry(),
          window.isFullScreen() ? maximisedBeforeFullScreen : window.isMaximized()};
}

}  // namespace vorlix
