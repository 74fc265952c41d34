/*
 * Supplies the interface font, Qt's Korean texts and the icons, which are painted at run time. The
 * font family and the translator are settled once and kept in function statics, while icons are
 * painted anew at each call. One drawing routine works in fractions of the icon's size, so the
 * public icon functions differ only in the sizes and the badge they pass. All of it needs the
 * application object to exist first.
 */
#include "view_qt/look.h"

#include <QCoreApplication>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTranslator>

#include "controls/palette.h"
#include "view_qt/controlviews.h"

namespace view_qt {

// A failed attempt leaves the static null, so a later call tries again; after a success further
// calls return at once.
bool useKoreanQtTexts() {
    static QTranslator* installed = nullptr;
    if (installed) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    // The translator is installed only if it loaded. The file name is made from the prefix and the
    // locale, and load also tries shorter forms such as qtbase_ko.
    if (!translator->load(QLocale(QLocale::Korean, QLocale::SouthKorea), QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

QString uiFamily() {
    // Looked up on the first call and then fixed: a font installed while the program runs is not
    // noticed.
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
    // Pixels rather than points, so the text keeps its proportion to the models' fixed geometry
    // whatever the screen's DPI.
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

namespace {

using controls::palette::Badge;

// Paints from back to front: tile, cylinder, bands, badge, sign. Later shapes cover earlier ones,
// so the order matters.
QPixmap drawIcon(int size, const Badge& badge) {
    QPixmap pm(size, size);
    // A new pixmap's contents are undefined; the fill keeps the corners outside the rounded tile
    // clear.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const QColor tile = qcolor(controls::palette::kTitleStrip);
    const QColor white = qcolor(controls::palette::kWhite);

    // Tile.
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);

    // Database cylinder: body, top, and two disk bands.
    const QRectF body(s * 0.17, s * 0.20, s * 0.50, s * 0.56);
    // At size 100 the body spans x 17 to 67 and y 20 to 76, with caps 15 high, so the straight
    // sides run from y 27.5 to 68.5.
    const qreal capH = s * 0.15;
    QPainterPath cyl;
    cyl.moveTo(body.left(), body.top() + capH / 2);
    cyl.lineTo(body.left(), body.bottom() - capH / 2);
    // Qt's angles grow counter-clockwise from three o'clock: this arc runs from left to right
    // through the bottom, the later one from right to left over the top.
    cyl.arcTo(QRectF(body.left(), body.bottom() - capH, body.width(), capH), 180, 180);
    cyl.lineTo(body.right(), body.top() + capH / 2);
    cyl.arcTo(QRectF(body.left(), body.top(), body.width(), capH), 0, 180);
    cyl.closeSubpath();
    p.setBrush(white);
    p.drawPath(cyl);

    QPen band(tile, qMax(1.0, s * 0.035));
    p.setPen(band);
    p.setBrush(Qt::NoBrush);
    for (qreal f : {0.0, 0.30, 0.60}) {
        // At size 100 the three ellipses start at y 20, 32.3 and 44.6. The first is the whole rim,
        // the others only the front half. drawArc counts in sixteenths of a degree, unlike arcTo
        // above.
        const QRectF r(body.left(), body.top() + f * (body.height() - capH), body.width(), capH);
        if (f == 0.0)
            p.drawEllipse(r);
        else
            p.drawArc(r, 180 * 16, 180 * 16);
    }

    // Badge at the lower right, ringed in the tile colour so it stands off the cylinder.
    const QPointF c = badge.large ? QPointF(s * 0.70, s * 0.70) : QPointF(s * 0.72, s * 0.72);
    // At size 100 the large badge reaches to 97 and the small one to 92, plus 2 for half the
    // ring's width, so both stay on the tile.
    const qreal r = badge.large ? s * 0.27 : s * 0.20;
    p.setPen(QPen(tile, qMax(1.0, s * 0.04)));
    p.setBrush(qcolor(badge.fill));
    p.drawEllipse(c, r, r);
    // A white sign would vanish on a white badge, so it takes the tile's colour there.
    const QColor ink = badge.fill == controls::palette::kWhite ? tile : white;
    QPen sign(ink, qMax(1.5, s * (badge.large ? 0.07 : 0.04)), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(sign);
    p.setBrush(Qt::NoBrush);
    // Offsets are fractions of the badge's radius, and y grows downwards. With a radius of 20 the
    // clock's hands reach 12.4 up and 9.6 to the right, showing three o'clock.
    switch (badge.sign) {
    case Badge::Sign::Clock:
        p.drawLine(c, c + QPointF(0, -r * 0.62));
        p.drawLine(c, c + QPointF(r * 0.48, 0));
        break;
    case Badge::Sign::Tick: {
        QPainterPath tick;
        tick.moveTo(c + QPointF(-r * 0.50, r * 0.02));
        tick.lineTo(c + QPointF(-r * 0.12, r * 0.40));
        tick.lineTo(c + QPointF(r * 0.52, -r * 0.38));
        p.drawPath(tick);
        break;
    }
    case Badge::Sign::Cross:
        p.drawLine(c + QPointF(-r * 0.42, -r * 0.42), c + QPointF(r * 0.42, r * 0.42));
        p.drawLine(c + QPointF(-r * 0.42, r * 0.42), c + QPointF(r * 0.42, -r * 0.42));
        break;
    }
    return pm;
}

} // namespace

QIcon programIcon() {
    // Two sizes let Qt choose the nearer one instead of scaling a single picture for every use.
    QIcon icon;
    icon.addPixmap(drawIcon(256, controls::palette::kPlainBadge));
    icon.addPixmap(drawIcon(64, controls::palette::kPlainBadge));
    return icon;
}

QIcon trayIconImage() {
    QIcon icon;
    icon.addPixmap(drawIcon(48, controls::palette::kPlainBadge));
    return icon;
}

QIcon trayIconImage(controls::HealthState state) {
    QIcon icon;
    icon.addPixmap(drawIcon(48, controls::palette::badgeFor(state)));
    return icon;
}

} // namespace view_qt
