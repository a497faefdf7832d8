/*
 * Shows one text at a time over the picture, a passing note ahead of the standing one. The setters
 * change the texts and timers, then present() decides what shows, draws it into a pixmap and
 * places the widget; paintEvent only copies that pixmap at the current strength. A note runs
 * through two stages: the hold timer starts the fade, and the fade's end clears the note and
 * presents again, which brings back a standing message or hides the widget.
 */
#include "MessageOverlay.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "PictureBox.h"

namespace vorlix {

namespace {

// At zoom 1, in pixels of the emulated screen; scaled with the picture.
constexpr int kFontPixels = 9;
constexpr int kMargin = 4;   // from the screen's bottom left corner
constexpr int kPadding = 3;  // around the text
constexpr int kBackdropAlpha = 170;

}  // namespace

MessageOverlay::MessageOverlay(PictureBox& shownOver) : QWidget(&shownOver), picture(shownOver) {
  setObjectName(QStringLiteral("messages"));
  setAttribute(Qt::WA_TransparentForMouseEvents);  // drops and clicks reach the window
  setFocusPolicy(Qt::NoFocus);
  hide();
  hold.setSingleShot(true);
  hold.setInterval(kShownMilliseconds);
  connect(&hold, &QTimer::timeout, this, [this] { fade.start(); });
  fade.setStartValue(1.0);
  fade.setEndValue(0.0);
  fade.setDuration(kFadeMilliseconds);
  connect(&fade, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& value) { fadeStep(value.toDouble()); });
  // Emitted when the fade runs to its end, not when stop() cuts it short, so a new note that
  // interrupts a fade is not cleared here.
  connect(&fade, &QVariantAnimation::finished, this, [this] {
    note.clear();
    present();
  });
  picture.installEventFilter(this);
}

void MessageOverlay::showMessage(const QString& text) {
  if (!messagesOn) return;
  note = text;
  // Stopped before present(), which would otherwise take its strength from the running fade and
  // show the new note half gone. Starting hold again restarts its full time.
  fade.stop();
  hold.start();
  present();
}

void MessageOverlay::setStandingMessage(const QString& text) {
  standing = text;
  // While a note shows, the text is only stored; the present() at the end of the fade picks it up.
  if (note.isEmpty()) present();
}

void MessageOverlay::setMessagesOn(bool on) {
  messagesOn = on;
  if (!on) {
    note.clear();
    hold.stop();
    fade.stop();
  }
  present();
}

QString MessageOverlay::shownText() const {
  if (!isVisible()) return {};
  return note.isEmpty() ? standing : note;
}

void MessageOverlay::followPicture() {
  if (isVisible()) present();
}

void MessageOverlay::present() {
  const QString text = note.isEmpty() ? standing : note;
  if (!messagesOn || text.isEmpty()) {
    hide();
    return;
  }
  const PictureBox::Placement shown = picture.placement();
  QFont font = this->font();
  font.setPixelSize(kFontPixels * shown.scale);
  font.setBold(true);
  const QFontMetrics metrics(font);
  const int padding = kPadding * shown.scale, margin = kMargin * shown.scale;
  // Only the part of the screen inside the widget counts, so the note stays visible when the
  // widget is smaller than the picture. At scale 1, a visible width of 300 leaves 300 - 8 - 6 =
  // 286 for the text.
  const QRect screen = shown.rect().intersected(picture.rect());
  const int widest = std::max(0, screen.width() - 2 * margin - 2 * padding);
  const QString fitted = metrics.elidedText(text, Qt::ElideMiddle, widest);
  const QSize size(metrics.horizontalAdvance(fitted) + 2 * padding, metrics.height() + 2 * padding);

  // The pixmap is sized in device pixels but painted in logical ones: at ratio 2, a 100 x 20 note
  // gets 200 x 40 pixels and stays sharp.
  const qreal ratio = devicePixelRatioF();
  drawn = QPixmap(size * ratio);
  drawn.setDevicePixelRatio(ratio);
  drawn.fill(Qt::transparent);
  QPainter painter(&drawn);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 0, kBackdropAlpha));
  painter.drawRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), padding, padding);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(QPoint(0, 0), size), Qt::AlignCenter, fitted);
  painter.end();

  // A resize during a fade comes through here too, and must keep the opacity reached so far.
  strength =
      note.isEmpty()
          ? 1.0
          : (fade.state() == QAbstractAnimation::Running ? fade.currentValue().toDouble() : 1.0);
  // QRect::bottom() is the last row inside, hence the + 1: with bottom 255, margin 4 and height 17
  // the top is 235, leaving rows 252 to 255 free.
  setGeometry(
      QRect(QPoint(screen.left() + margin, screen.bottom() + 1 - margin - size.height()), size));
  show();
  raise();
  update();
}

void MessageOverlay::fadeStep(double opacity) {
  strength = opacity;
  update();
}

void MessageOverlay::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setOpacity(strength);
  painter.drawPixmap(0, 0, drawn);
}

bool MessageOverlay::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &picture && event->type() == QEvent::Resize) followPicture();
  return QWidget::eventFilter(watched, event);
}

}  // namespace vorlix
