// Short notes over the picture ("Paused", "Screenshot saved: ..."): a child widget of the picture,
// so a note is never part of the picture's image, a screenshot or a headless render. A note shows
// for about two seconds, then fades; a standing note shows whenever no other does, until it is
// taken away. The widget repaints only when its note changes and while it fades, from a picture
// of the note made once per change, so a note costs the frame loop nothing per frame.
#pragma once

#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

namespace vorlix {

class PictureBox;

class MessageOverlay : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kShownMilliseconds = 2000;  // before the fade
  static constexpr int kFadeMilliseconds = 400;

  explicit MessageOverlay(PictureBox& picture);

  // The note shows at once, in place of any other, and fades after kShownMilliseconds.
  void showMessage(const QString& text);
  // Shows whenever no other note does, without fading; "" takes it away.
  void setStandingMessage(const QString& text);
  // Off, nothing shows (a note given meanwhile is dropped, the standing one kept for later).
  void setMessagesOn(bool on);
  // Keeps the note at the bottom left of the screen as the picture shows it; after a zoom change.
  void followPicture();

  QString shownText() const;  // what is on screen now; "" when nothing is

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void present();  // shows the current note, or hides the widget when there is none
  void fadeStep(double opacity);

  PictureBox& picture;
  QString note;      // the fading note; "" when none
  QString standing;  // shown when no fading note is
  bool messagesOn = true;
  QPixmap drawn;  // the note shown now, drawn at full strength
  double strength = 1.0;
  QTimer hold;
  QVariantAnimation fade;
};

}  // namespace vorlix
