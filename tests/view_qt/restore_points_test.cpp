// The restore window drawn on the offscreen platform: what its models hold reaches its widgets,
// the user's choice of a row and clicks reach the models' handlers, it shows and hides with its
// model and a close of the user's is only a request; the tray icon's menu opens it from the main
// window; the guide goes to the desktop's opener as a local file.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include "core/choices.h"
#include "core/texts.h"
#include "qtapp.h"
#include "support/support.h"
#include "view_qt/controlviews.h"
#include "view_qt/look.h"
#include "view_qt/qtshell.h"
#include "view_qt/restorepoints.h"
#include "windowfixture.h"

namespace {

using viewtest::waitFor;
using viewtest::WindowTest;

using view_qt::qs;

// The fixture puts a real window over its own set of models and fills the models' handlers with
// recorders. A test acts on one side, model or widget, and then reads the other side, or the
// recorders, to see what crossed over. The recorders change no model, so a close request leaves
// the window shown unless a test installs a handler that hides it.
class RestorePointsView : public ::testing::Test {
protected:
    // The application must exist before any QWidget is constructed, so window stays an empty
    // pointer until app() has run.
    void SetUp() override {
        viewtest::app();
        window = std::make_unique<view_qt::RestorePointsWindow>(controls);
        // The pointer b is captured by value because the loop variable is gone by the time a
        // handler runs; the button it points to lives as long as the fixture.
        for (controls::Button* b : buttons()) b->onClick = [this, b] { clicked.push_back(b->name); };
        // The handler is given no row and reads it from the model, so each entry also shows that
        // the model had already taken the choice when it was called.
        controls.pointsList.onChosen = [this] { chosen.push_back(controls.pointsList.selected()); };
        controls.window.onCloseRequest = [this] { ++closeRequests; };
    }

    std::vector<controls::Button*> buttons() {
        return {&controls.restoreButton, &controls.swapButton, &controls.cancelButton, &controls.closeButton};
    }
    template <class W = QWidget>
    W* widget(const std::string& name) const {
        // A widget is found by its model's name, at any depth below the window. The result is null
        // when no child has that name or when the child is not a W, so a wrong widget class shows
        // up as null too.
        return window->findChild<W*>(qs(name));
    }
    QListWidget* list() const { return widget<QListWidget>(controls.pointsList.name); }
    void open() {
        // The window is shown through its model, never directly. A failed ASSERT in here leaves
        // only this helper; the test that called it goes on.
        controls.window.setVisible(true);
        ASSERT_TRUE(waitFor([&] { return window->isVisible(); }));
    }
    // Item views take mouse events on their viewport, and visualItemRect gives viewport
    // coordinates, so the events go there and not to the list itself. The row must exist, since
    // item(row) is null otherwise.
    void clickRow(int row) {
        QListWidget* l = list();
        ASSERT_NE(l, nullptr);
        const QPointF at = l->visualItemRect(l->item(row)).center();
        const QPointF global = l->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(l->viewport(), &press);
        QCoreApplication::sendEvent(l->viewport(), &release);
    }
    // sendEvent delivers straight to w, focused or not, and returns once it is handled, so the
    // effect can be checked on the next line. It does not take ownership, which is why the events
    // can live on the stack.
    static void key(QWidget* w, int k) {
        QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QCoreApplication::sendEvent(w, &release);
    }
    QStringList rows() const {
        QStringList shown;
        for (int i = 0; i < list()->count(); ++i) shown << list()->item(i)->text();
        return shown;
    }
    // Gives -1 for no selection and -2 for several rows at once, so that a multiple selection can
    // never pass for a row number.
    int selectedRow() const {
        const auto items = list()->selectedItems();
        return items.size() == 1 ? list()->row(items.front()) : (items.isEmpty() ? -1 : -2);
    }

    // Members are destroyed in reverse order of declaration, so window must stay below controls.
    RestorePointsControls controls;  // outlives its window
    std::unique_ptr<view_qt::RestorePointsWindow> window;
    std::vector<std::string> clicked;
    std::vector<int> chosen;
    int closeRequests = 0;
};

TEST_F(RestorePointsView, AWindowOfItsOwnWithTheModelsWidgetsInTheirPlaces) {
    EXPECT_TRUE(window->isWindow());
    EXPECT_EQ(window->parentWidget(), nullptr) << "its own entry on the taskbar";
    EXPECT_EQ(window->windowTitle(), qs(controls.window.caption));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->minimumSize(), QSize(RestorePointsControls::kClientWidth, RestorePointsControls::kClientHeight));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->maximumSize(), window->minimumSize());
    EXPECT_FALSE(window->isVisible()) << "hidden until the model is shown";
    for (const controls::Control* m : controls.all()) {
        SCOPED_TRACE(m->name);
        QWidget* w = widget(m->name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), QRect(m->geometry.left, m->geometry.top, m->geometry.width, m->geometry.height));
        EXPECT_EQ(w->font().family(), view_qt::uiFamily());
    }
    EXPECT_EQ(widget<QLabel>(controls.heading.name)->text(), qs(controls.heading.caption));
    for (controls::Button* b : buttons()) EXPECT_EQ(widget<QPushButton>(b->name)->text(), qs(b->caption));
    for (const controls::Control* m : {&controls.whereText, &controls.stageText}) {
        auto* l = widget<QLabel>(m->name);
        ASSERT_NE(l, nullptr);
        EXPECT_TRUE(l->wordWrap()) << m->name;
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << m->name;
    }

    // Tab walks the models' tab stops in their order.
    const auto stops = controls.tabStops();
    // Written as i + 1 < size() because size() - 1 would wrap around on an empty list. The step
    // from the last stop back to the first is not checked.
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        QWidget* w = widget(stops[i]->name);
        // The focus chain also holds widgets that take no focus, such as labels, and the loop
        // passes over them. The chain is a ring, so coming back to w ends the search when nothing
        // else takes the focus.
        QWidget* next = w->nextInFocusChain();
        while (next != w && next->focusPolicy() == Qt::NoFocus) next = next->nextInFocusChain();
        EXPECT_EQ(next, widget(stops[i + 1]->name)) << stops[i]->name;
    }
}

TEST_F(RestorePointsView, TheModelsStateReachesTheWidgetsWithoutRunningHandlers) {
    open();
    controls.pointsList.setItems({"24-01-15 13:30  a", "24-01-15 13:00  b", "24-01-14 21:00  c"}, {"p3", "p2", "p1"});
    EXPECT_EQ(rows(), (QStringList{"24-01-15 13:30  a", "24-01-15 13:00  b", "24-01-14 21:00  c"}));
    EXPECT_EQ(selectedRow(), -1);
    controls.pointsList.setSelected(1);
    // Row 1 carries the key p2 here, which the next list is matched against.
    EXPECT_EQ(selectedRow(), 1);
    // A new list keeps the line of the same key: one more archive above it.
    controls.pointsList.setItems({"24-01-15 14:00  n", "24-01-15 13:30  a", "24-01-15 13:00  b"}, {"p4", "p3", "p2"});
    EXPECT_EQ(rows().size(), 3);
    EXPECT_EQ(rows().front(), QStringLiteral("24-01-15 14:00  n"));
    // p2 has moved from row 1 to row 2, and the selection went with it without another
    // setSelected.
    EXPECT_EQ(selectedRow(), 2);
    controls.pointsList.setSelected(-1);
    EXPECT_EQ(selectedRow(), -1);
    // A line may come without a key, as this placeholder for an empty list does.
    controls.pointsList.setItems({"없음"}, {});
    EXPECT_EQ(rows(), QStringList{"없음"});

    controls.whereText.setText("보관본 위치: /data/c/VORUN_BACKUP");
    // The tags must come through as typed: the label is plain text, so a tool's output cannot turn
    // into formatting.
    controls.stageText.setText("복원 중: <b>gbak</b> line");
    EXPECT_EQ(widget<QLabel>(controls.whereText.name)->text(), QStringLiteral("보관본 위치: /data/c/VORUN_BACKUP"));
    EXPECT_EQ(widget<QLabel>(controls.stageText.name)->text(), QStringLiteral("복원 중: <b>gbak</b> line"));

    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator; otherwise the
    // bar runs to 100 and holds the percentage, so 50 of 200 gives 25. QProgressBar counts in int,
    // which sizes like 3'000'000'000'000 do not fit. A value of -1 means that the bar's value is
    // not checked.
    auto* bar = widget<QProgressBar>(controls.progress.name);
    struct Case {
        std::uint64_t done, total;
        int maximum, value;
    } cases[] = {
        {0, 0, 0, -1},                                          // busy: no measure
        {50, 200, 100, 25},                                     // a quarter
        {200, 200, 100, 100},                                   // all
        {3'000'000'000'000ULL, 6'000'000'000'000ULL, 100, 50},  // sizes past 32 bits
        {7, 0, 0, -1},                                          // busy again
    };
    // The cases run in order on one bar, so the last one also covers going back from a measured
    // state to busy.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        controls.progress.setProgress(c.done, c.total);
        EXPECT_EQ(bar->minimum(), 0);
        EXPECT_EQ(bar->maximum(), c.maximum);
        if (c.value >= 0) {
            EXPECT_EQ(bar->value(), c.value);
        }
    }
    controls.progress.setVisible(false);
    EXPECT_TRUE(bar->isHidden());
    controls.progress.setVisible(true);
    EXPECT_FALSE(bar->isHidden());

    for (controls::Button* b : buttons()) {
        SCOPED_TRACE(b->name);
        auto* w = widget<QPushButton>(b->name);
        b->setEnabled(false);
        EXPECT_FALSE(w->isEnabled());
        w->click();  // a disabled button takes no click
        b->setEnabled(true);
        EXPECT_TRUE(w->isEnabled());
        b->setVisible(false);
        EXPECT_TRUE(w->isHidden());
        b->setVisible(true);
        EXPECT_FALSE(w->isHidden());
    }
    // These checks cover everything above in this test: the selections, the new lists and the
    // click on each disabled button.
    EXPECT_TRUE(clicked.empty());
    EXPECT_TRUE(chosen.empty()) << "no handler runs for what the program set";
    EXPECT_EQ(closeRequests, 0);
}

TEST_F(RestorePointsView, TheUsersChoiceOfARowAndClicksReachTheModels) {
    open();
    controls.pointsList.setItems({"newest", "older", "oldest"}, {"k1", "k2", "k3"});
    // The list has rows but no selection at this point, so a view that picks a row on gaining
    // focus would be noticed.
    list()->setFocus();
    EXPECT_TRUE(chosen.empty()) << "the focus alone chooses nothing";

    clickRow(1);
    EXPECT_EQ(controls.pointsList.selected(), 1);
    EXPECT_EQ(chosen, std::vector<int>{1});
    key(list(), Qt::Key_Down);
    EXPECT_EQ(controls.pointsList.selected(), 2);
    key(list(), Qt::Key_Up);
    key(list(), Qt::Key_Up);
    EXPECT_EQ(controls.pointsList.selected(), 0);
    // The click gives 1, Down gives 2 and the two Ups give 1 and 0: one call for each move, with
    // none doubled.
    EXPECT_EQ(chosen, (std::vector<int>{1, 2, 1, 0}));
    EXPECT_EQ(selectedRow(), 0);

    for (controls::Button* b : buttons()) {
        SCOPED_TRACE(b->name);
        // Emptied for each button, so the comparison below fails both on a second call and on
        // another button's handler.
        clicked.clear();
        viewtest::WindowTest::click(widget(b->name));
        EXPECT_EQ(clicked, std::vector<std::string>{b->name}) << "its own handler, once";
    }
}

TEST_F(RestorePointsView, ShownAndHiddenWithItsModelAndTheUsersCloseIsARequest) {
    open();
    EXPECT_FALSE(window->isMinimized());
    controls.window.setVisible(false);
    ASSERT_TRUE(waitFor([&] { return !window->isVisible(); }));
    open();

    // The frame's close and Escape ask; the window stays until the model says otherwise.
    struct Case {
        const char* what;
        std::function<void()> act;
    } cases[] = {
        {"the frame's close", [&] { window->close(); }},
        {"Escape on the list", [&] { key(list(), Qt::Key_Escape); }},
        {"Escape on a button", [&] { key(widget(controls.restoreButton.name), Qt::Key_Escape); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter runs on through all the cases, so each one compares with its own starting
        // value.
        const int before = closeRequests;
        c.act();
        // Leaves time for a late hide or a second request to arrive before the checks.
        viewtest::pump(20);
        EXPECT_EQ(closeRequests, before + 1);
        EXPECT_TRUE(window->isVisible());
    }
    EXPECT_TRUE(clicked.empty());

    // This replaces the recorder, so closeRequests no longer moves. The handler now agrees to the
    // close by hiding the model, and the window must follow.
    controls.window.onCloseRequest = [this] { controls.window.setVisible(false); };
    window->close();
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));

    // Minimized by the user, the model knows; opened again, it comes back.
    open();
    // The state is set on the widget, as a window manager would do it, so the change has to travel
    // from the window to the model. The line after the wait goes the other way.
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
    ASSERT_TRUE(waitFor([&] { return controls.window.windowState() == controls::WindowState::Minimized; }));
    controls.window.setWindowState(controls::WindowState::Normal);
    EXPECT_TRUE(waitFor([&] { return !window->isMinimized() && window->isVisible(); }));
}

// A box (a restore's failure) belongs to the main window while it is shown, else to the restore
// window while that one is, else to nobody: it stands on its own.
TEST_F(RestorePointsView, ABoxBelongsToTheRestoreWindowWhileOnlyItIsShown) {
    QWidget main;
    view_qt::QtShell shell;
    shell.setWindow(&main);
    shell.setRestoreWindow(window.get());
    // With both windows shown the main window wins; the restore window owns the box only when it
    // stands alone.
    struct Case {
        bool mainShown, restoreShown;
        QWidget* owner;
    } cases[] = {
        {false, true, window.get()},
        {true, true, &main},
        {true, false, &main},
        {false, false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "main " << c.mainShown << ", restore " << c.restoreShown);
        main.setVisible(c.mainShown);
        controls.window.setVisible(c.restoreShown);
        ASSERT_TRUE(waitFor([&] { return window->isVisible() == c.restoreShown; }));
        // The starting values are chosen to differ from the results: no case expects NonModal, so
        // a box that was never read fails in every row.
        QWidget* parent = &main;
        Qt::WindowModality modality = Qt::NonModal;
        // showMessage returns only after the box is closed, so the timer is set beforehand and
        // fires inside the box's own event loop. That also keeps the locals captured by reference
        // alive.
        QTimer::singleShot(50, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            parent = box->parentWidget();
            modality = box->windowModality();
            box->button(QMessageBox::Ok)->click();
        });
        shell.showMessage("복원하지 못했습니다.", "복원실패");
        EXPECT_EQ(parent, c.owner);
        // A window-modal box blocks its owner; without an owner the box must block the whole
        // application to be modal at all.
        EXPECT_EQ(modality, c.owner ? Qt::WindowModal : Qt::ApplicationModal);
    }
}

// The tray icon's menu opens it while the main window sits in the tray; its close button hides it
// and leaves the main window where it was.
TEST_F(WindowTest, TheTrayMenuOpensTheRestoreWindowAndItsCloseButtonHidesIt) {
    build();
    show();
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    // The restore window exists before it is first opened, so the reference can be taken while it
    // is still hidden.
    view_qt::RestorePointsWindow& points = window->restorePoints();
    EXPECT_FALSE(points.isVisible());

    // The choice is made on the tray icon's model; no menu is drawn in this test.
    core->controls.trayIcon.chooseMenuItem(kTrayMenuRestorePoints);
    ASSERT_TRUE(waitFor([&] { return points.isVisible(); }));
    EXPECT_TRUE(hiddenToTray()) << "the main window stays in the tray";
    const RestorePointsControls& model = core->controls.restorePoints;
    auto* list = points.findChild<QListWidget*>(qs(model.pointsList.name));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), static_cast<int>(model.pointsList.items().size()));
    // Guards the access to the first row and the first item below.
    ASSERT_GT(list->count(), 0);
    EXPECT_EQ(list->item(0)->text(), qs(model.pointsList.items()[0]));
    EXPECT_EQ(points.findChild<QLabel*>(qs(model.whereText.name))->text(), qs(model.whereText.text()));
    // Without this, two empty texts would pass the comparison above.
    EXPECT_FALSE(model.whereText.text().empty());

    click(points.findChild<QWidget*>(qs(model.closeButton.name)));
    EXPECT_TRUE(waitFor([&] { return !points.isVisible(); }));
    // The model must be hidden as well, not just the widget, or a later setVisible(true) might be
    // no change.
    EXPECT_FALSE(model.window.visible());
    EXPECT_TRUE(hiddenToTray());
}

// Chosen in the menu again while another window is in front (its model, shown already, does not
// change): the restore window comes to the front.
TEST_F(WindowTest, TheMenusRestoreItemBringsTheShownRestoreWindowToTheFront) {
    build();
    show();
    view_qt::RestorePointsWindow& points = window->restorePoints();
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    // This goes through the menu that is really shown and finds the entry by its text. trigger()
    // runs the action without closing the menu, so the menu is hidden by hand.
    const auto chooseRestorePoints = [&] {
        window->tray().openMenu(QPoint(20, 20));
        ASSERT_NE(window->tray().shownMenu(), nullptr);
        QAction* item = nullptr;
        for (QAction* a : window->tray().shownMenu()->actions())
            if (a->text() == qs(std::string(texts::kMenuRestorePoints))) item = a;
        ASSERT_NE(item, nullptr);
        item->trigger();
        window->tray().shownMenu()->hide();
    };
    chooseRestorePoints();
    ASSERT_TRUE(waitFor([&] { return points.isVisible() && QApplication::activeWindow() == &points; }));

    // A second window of this same process plays the other program, since activeWindow() reports
    // only the application's own windows.
    QWidget other;
    other.setWindowTitle(QStringLiteral("another program"));
    other.show();
    other.activateWindow();
    ASSERT_TRUE(waitFor([&] { return QApplication::activeWindow() == &other; }));
    // The window is visible already, so becoming the active window is the only sign that the
    // choice did something.
    chooseRestorePoints();
    EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == &points; }));
    EXPECT_TRUE(hiddenToTray());
}

// The guide, named as the program names files, reaches the desktop's opener as the local file.
TEST(RestorePointsGuide, TheGuideGoesToTheDesktopsOpenerAsALocalFile) {
    viewtest::app();
    testsupport::DriveRoot drives{"c"};
    const std::string folder = drives.drive('c') + "/vorun";
    std::filesystem::create_directories(folder);
    testsupport::writeFile(folder + "/vorun_backup_guide.html", "<html><body>guide</body></html>");
    QTextBrowser opener;  // takes the address through its setSource slot
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "setSource");
    view_qt::QtShell shell;
    const bool opened = shell.openDocument("c:\\vorun\\vorun_backup_guide.html");
    // The handler is registered for the whole process and opener is a local, so it is removed
    // before the checks and before opener goes away.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    EXPECT_TRUE(opened);
    // c:\vorun\vorun_backup_guide.html must arrive as the drive folder followed by
    // /vorun/vorun_backup_guide.html, with the backslashes turned into slashes.
    EXPECT_EQ(opener.source().toLocalFile().toStdString(), folder + "/vorun_backup_guide.html");
}

} // namespace
