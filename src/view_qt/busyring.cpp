/*
 * Draws the busy indicator as a ring of spokes whose colours come from the model's phases. A timer
 * advances the model step by step, and the model's observer calls follow(), which matches
 * visibility and timer to the model and asks for a repaint.
 */
#include "view_qt/busyring.h"

#include <QPainter>
#include <QPointer>
#include <QtMath>

#include "view_qt/controlviews.h"

namespace view_qt {

BusyRing::BusyRing(controls::BusyRing& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(qs(model.name));
    const auto& g = model.geometry;
    setGeometry(g.left, g.top, g.width, g.height);
    setAutoFillBackground(false);  // the window shows through
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timer_.setInterval(controls::BusyRing::kStepMs);
    connect(&timer_, &QTimer::timeout, this, [this] { model_.advance(); });
    // The guard lets the model outlive this widget: a later notice then does nothing.
    model.observe([guard = QPointer<BusyRing>(this)] {
        if (guard) guard->follow();
    });
    follow();
}

void BusyRing::follow() {
    setVisible(model_.visible());
    // A timer already running is not started again, since that would restart the current step at
    // each notice.
    if (model_.enabled() && !timer_.isActive())
        timer_.start();
    else if (!model_.enabled() && timer_.isActive())
        timer_.stop();
    update();
}

QColor BusyRing::segmentColour(int i) const { return qcolor(controls::palette::ringColour(model_.phase(i))); }

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    const QPointF centre(width() / 2.0, height() / 2.0);
    // With a side of 100, spokes run from 23.1 to 42 from the centre and are 11 thick; the round
    // cap adds 5.5, which ends at 47.5, inside the edge at 50.
    const qreal outer = side / 2.0 - side * 0.08;
    const qreal inner = outer * 0.55;
    const qreal thickness = side * 0.11;
    for (int i = 0; i < controls::BusyRing::kSegments; ++i) {
        const qreal a = qDegreesToRadians(i * 360.0 / controls::BusyRing::kSegments);
        const QPointF dir(qSin(a), -qCos(a));  // clockwise from the top
        p.setPen(QPen(segmentColour(i), thickness, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + dir * inner, centre + dir * outer);
    }
}

} // namespace view_qt
