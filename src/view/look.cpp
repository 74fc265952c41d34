/*
 * Picks the font family for the user interface and paints the program's icon in code, so no image
 * file is loaded. The icon's measures are fractions of its side, which lets one routine draw the
 * window icon and the tray icon at their different sizes.
 */
#include "view/look.h"

#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace view {

QString uiFamily() {
    // Looked up once, at the first call, and then kept. The font database needs the application
    // object, so that call must come after it exists.
    static const QString family = [] {
        const QString nanum = QStringLiteral("NanumGothic");
        if (QFontDatabase::hasFamily(nanum)) return nanum;
        // Another Korean font keeps every text legible; without one, Qt's default sans font.
        const QStringList korean = QFontDatabase::families(QFontDatabase::Korean);
        if (!korean.isEmpty()) return korean.front();
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont uiFont(int pixels, bool bold) {
    QFont f(uiFamily());
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

namespace {

QPixmap drawIcon(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;

    // Tile.
    p.setPen(Qt::NoPen);
    p.setBrush(titleStripColour);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);

    // Database cylinder: body, top, and two disk bands.
    const QRectF body(s * 0.17, s * 0.20, s * 0.50, s * 0.56);
    const qreal capH = s * 0.15;
    QPainterPath cyl;
    // The outline runs down the left side, round the bottom, up the right side and over the top.
    // Angles grow counter-clockwise from three o'clock, so 180 plus 180 passes the lowest point
    // and 0 plus 180 the highest.
    cyl.moveTo(body.left(), body.top() + capH / 2);
    cyl.lineTo(body.left(), body.bottom() - capH / 2);
    cyl.arcTo(QRectF(body.left(), body.bottom() - capH, body.width(), capH), 180, 180);
    cyl.lineTo(body.right(), body.top() + capH / 2);
    cyl.arcTo(QRectF(body.left(), body.top(), body.width(), capH), 0, 180);
    cyl.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(cyl);

    QPen band(titleStripColour, qMax(1.0, s * 0.035));
    p.setPen(band);
    p.setBrush(Qt::NoBrush);
    for (qreal f : {0.0, 0.30, 0.60}) {
        // At size 100 the body is 56 high and a cap 15, so the ellipses start 0, 12.3 and 24.6
        // below its top. The first is drawn whole as the lid, the others as lower halves; drawArc
        // counts in sixteenths of a degree.
        const QRectF r(body.left(), body.top() + f * (body.height() - capH), body.width(), capH);
        if (f == 0.0)
            p.drawEllipse(r);
        else
            p.drawArc(r, 180 * 16, 180 * 16);
    }

    // Clock badge at the lower right, ringed in the tile colour so it stands off the cylinder.
    const QPointF c(s * 0.72, s * 0.72);
    const qreal r = s * 0.20;
    p.setPen(QPen(titleStripColour, qMax(1.0, s * 0.04)));
    p.setBrush(Qt::white);
    p.drawEllipse(c, r, r);
    QPen hand(titleStripColour, qMax(1.0, s * 0.04), Qt::SolidLine, Qt::RoundCap);
    p.setPen(hand);
    p.drawLine(c, c + QPointF(0, -r * 0.62));
    p.drawLine(c, c + QPointF(r * 0.48, 0));
    return pm;
}

} // namespace

QIcon programIcon() {
    QIcon icon;
    icon.addPixmap(drawIcon(256));
    icon.addPixmap(drawIcon(64));
    return icon;
}

QIcon trayIconImage() {
    QIcon icon;
    icon.addPixmap(drawIcon(48));
    return icon;
}

} // namespace view
