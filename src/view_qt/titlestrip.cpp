/*
 * Draws a coloured caption strip with a raised bevel, and gives a label a click action. The strip
 * sets its palette and font once, in the constructor; on a paint QFrame draws the bevel first and
 * the caption goes over the background inside it. The label stores a callback and runs it from its
 * release handler.
 */
#include "view_qt/titlestrip.h"

#include <QMouseEvent>
#include <QPainter>

#include "view_qt/controlviews.h"
#include "view_qt/look.h"

namespace view_qt {

ClickLabel::ClickLabel(const QString& text, QWidget* parent, std::function<void()> onClick)
    : QLabel(text, parent), onClick_(std::move(onClick)) {}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    // Qt sends the release to the widget the button went down on, even when the pointer has left
    // it, so the position test lets the user cancel by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

TitleStrip::TitleStrip(const QString& caption, QWidget* parent) : QFrame(parent), caption_(caption) {
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    setLineWidth(1);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, qcolor(controls::palette::kTitleStrip));
    pal.setColor(QPalette::WindowText, qcolor(controls::palette::kWhite));
    // The bevel's light and dark edges, drawn around the strip's own colour.
    pal.setColor(QPalette::Light, qcolor(controls::palette::kTitleStripLight));
    pal.setColor(QPalette::Dark, qcolor(controls::palette::kTitleStripDark));
    setPalette(pal);
    setAutoFillBackground(true);
    setFont(uiFont(13));
    setFocusPolicy(Qt::NoFocus);
}

void TitleStrip::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    QPainter p(this);
    p.setPen(Qt::white);
    p.setFont(font());
    p.drawText(contentsRect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

} // namespace view_qt
