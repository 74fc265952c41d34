// The Qt window against what every view must do with the models (support/view_cases.h).
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtMath>

#include <set>

#include "support/view_cases.h"
#include "view_qt/busyring.h"
#include "windowfixture.h"

namespace {

using viewtest::WindowTest;

// QString::toStdString gives UTF-8, so Korean text compares byte for byte with the models'
// std::string values.
std::vector<std::string> strings(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

std::vector<std::string> itemsOf(const QComboBox* box) {
    QStringList l;
    for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
    return strings(l);
}

// The ring's colour in the middle of segment i, as painted now.
controls::Rgb ringColour(QWidget* ring, int i) {
    // The image starts transparent and render() is called without DrawWindowBackground, so a pixel
    // the ring leaves alone keeps alpha 0 and can be told from a painted one.
    QImage image(ring->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ring->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Segment 0 is at the top and the angle grows clockwise, hence +sin for x and -cos for y. The
    // radius is midway between the outer edge and 0.55 of it: a ring 100 wide has edges at 42 and
    // 23.1, so the sample lies 32.55 from the centre.
    const qreal a = qDegreesToRadians(i * 360.0 / controls::BusyRing::kSegments);
    const qreal r = 0.5 * (ring->width() / 2.0 - ring->width() * 0.08) * (1 + 0.55);
    const QColor c = image.pixelColor(qRound(ring->width() / 2.0 + r * qSin(a)), qRound(ring->height() / 2.0 - r * qCos(a)));
    // A partly covered edge pixel counts as unpainted too, and black stands for both.
    if (c.alpha() != 255) return {0, 0, 0};  // not painted there
    return {static_cast<std::uint8_t>(c.red()), static_cast<std::uint8_t>(c.green()), static_cast<std::uint8_t>(c.blue())};
}

// Adapter through which the shared view cases read and drive the Qt window. Widgets are found by
// their model's name, input goes in at the widget or tray, and results are read back from what Qt
// holds. It keeps only a reference to the fixture, so build() must have run before a method is
// called.
struct QtView {
    WindowTest& t;

    // Reads the widget and not the model; nullopt means that no widget bears the model's name.
    std::optional<viewcases::Drawn> drawn(const controls::Control& m) {
        QWidget* w = t.widget(m.name);
        if (!w) return std::nullopt;
        viewcases::Drawn d;
        const QRect g = w->geometry();
        d.geometry = {g.x(), g.y(), g.width(), g.height()};
        // isHidden() reports the widget's own hidden flag, so the answer also holds before the
        // window is first shown, when isVisible() would be false for every child.
        d.visible = !w->isHidden();
        d.enabled = w->isEnabled();
        // For the ring, enabled means that its animation is running.
        if (auto* ring = dynamic_cast<view_qt::BusyRing*>(w)) d.enabled = ring->animating();
        if (auto* l = qobject_cast<QLabel*>(w)) d.text = {l->text().toStdString()};
        if (auto* b = qobject_cast<QPushButton*>(w)) d.text = {b->text().toStdString()};
        if (auto* c = qobject_cast<QCheckBox*>(w)) d.text = {c->text().toStdString()};
        if (auto* c = qobject_cast<QComboBox*>(w)) d.text = itemsOf(c);
        if (auto* e = qobject_cast<QLineEdit*>(w)) d.text = {e->text().toStdString()};
        // Splitting an empty string yields one empty line, so an empty memo leaves the text at its
        // default instead.
        if (auto* m2 = qobject_cast<QPlainTextEdit*>(w); m2 && !m2->toPlainText().isEmpty())
            d.text = strings(m2->toPlainText().split(QLatin1Char('\n')));
        return d;
    }
    // Follows Qt's circular focus chain from the first tab stop and keeps the model's stops that
    // accept Tab. The walk ends back at the start, or once one name more than there are stops has
    // been collected.
    std::vector<std::string> tabChain() {
        std::set<QString> stops;
        for (const controls::Control* c : t.core->controls.tabStops()) stops.insert(QString::fromStdString(c->name));
        std::vector<std::string> chain;
        QWidget* start = t.widget(t.core->controls.tabStops().front()->name);
        QWidget* w = start;
        do {
            if (stops.count(w->objectName()) && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(w->objectName().toStdString());
            w = w->nextInFocusChain();
        } while (w != start && chain.size() <= stops.size());
        return chain;
    }
    void click(controls::Button& b) { t.widget<QPushButton>(b.name)->click(); }
    void clickLabel(controls::Label& l) { WindowTest::click(t.widget(l.name)); }
    // setCurrentIndex() does not emit activated(), which Qt reserves for a user's choice, so it is
    // emitted by hand.
    void choose(controls::ComboBox& c, int i) {
        auto* box = t.widget<QComboBox>(c.name);
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    void chooseDrive(controls::DriveComboBox& c, int i) {
        auto* box = t.widget<QComboBox>(c.name);
        box->setCurrentIndex(i);
        emit box->activated(i);
    }
    void toggle(controls::CheckBox& c) { t.widget<QCheckBox>(c.name)->click(); }
    void doubleClickTray() {
        t.window->tray().activation(QSystemTrayIcon::DoubleClick);
        settle();
    }
    // sendEvent() delivers at once, so the close has been handled on return and the event can live
    // on the stack.
    void closeBySystem() {
        QCloseEvent close;
        QCoreApplication::sendEvent(t.window.get(), &close);
    }
    std::string trayToolTip() { return t.window->tray().icon().toolTip().toStdString(); }
    controls::HealthState trayState() { return t.window->tray().shownState(); }
    int balloonsDrawn() { return t.window->tray().balloonsDrawn(); }
    controls::Balloon lastBalloonDrawn() { return t.window->tray().lastBalloonDrawn(); }
    controls::Rgb ringColourAt(int i) { return ringColour(t.widget("busyRing"), i); }
    void settle() { viewtest::pump(20); }
    // Only the minimized bit changes; other state bits, such as maximized, survive both this and
    // the restore.
    void minimizeBySystem() { t.window->setWindowState(t.window->windowState() | Qt::WindowMinimized); }
    void restoreBySystem() { t.window->setWindowState(t.window->windowState() & ~Qt::WindowMinimized); }
    bool minimized() { return t.window->isMinimized(); }
};

// Compared twice: as built, before the first show, and again after two models have changed under a
// live window.
TEST_F(WindowTest, EveryWidgetFollowsItsModel) {
    drives.addDrive('d');
    build();
    QtView v{*this};
    viewcases::everyWidgetFollowsItsModel(v, core->controls, {});
    show();
    core->controls.restoreButton.setEnabled(false);
    core->controls.busyRing.setVisible(true);
    viewcases::everyWidgetFollowsItsModel(v, core->controls, {});
}

// The focus chain exists as soon as the widgets do, so no show() is needed.
TEST_F(WindowTest, TabOrderIsTheModels) {
    build();
    QtView v{*this};
    viewcases::tabOrderIsTheModels(v, core->controls);
}

TEST_F(WindowTest, UserInputReachesTheModels) {
    drives.addDrive('d');
    build();
    show();
    QtView v{*this};
    viewcases::userInputReachesTheModels(v, core->controls);
}

TEST_F(WindowTest, TrayShowsTheModel) {
    build();
    QtView v{*this};
    viewcases::trayShowsTheModel(v, core->controls);
}

TEST_F(WindowTest, RingPaintsEachSegmentInItsPhasesColour) {
    build();
    show();
    QtView v{*this};
    viewcases::ringPaintsEachSegmentInItsPhasesColour(v, core->controls.busyRing);
}

TEST_F(WindowTest, UserMinimizeAndRestoreLast) {
    build();
    show();
    QtView v{*this};
    viewcases::userMinimizeAndRestoreLast(v, core->controls);
}

} // namespace
