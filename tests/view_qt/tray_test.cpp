// Moves between the window and the tray as the user sees them, the start-in-tray timer, the
// close control and the close query, drawn by the window on the offscreen platform.
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "controls/palette.h"
#include "health/health.h"
#include "windowfixture.h"

namespace {

using viewtest::waitFor;
using viewtest::WindowTest;

TEST_F(WindowTest, HideLabelPutsTheIconInTheTrayAndADoubleClickBringsTheWindowBack) {
    build();
    show();
    const QPoint place = window->pos();

    click(widget("hideLabel"));
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    EXPECT_EQ(core->controls.window.windowState(), controls::WindowState::Minimized);
    EXPECT_EQ(window->tray().icon().toolTip(), QStringLiteral("(주)Vorun 백업 유틸리티"));
    EXPECT_FALSE(window->tray().icon().icon().isNull());
    EXPECT_EQ(core->controls.trayIcon.balloonsShown(), 1);

    window->tray().activation(QSystemTrayIcon::DoubleClick);
    ASSERT_TRUE(waitFor([&] { return shownNormal(); }));
    EXPECT_EQ(core->controls.window.windowState(), controls::WindowState::Normal);
    EXPECT_EQ(window->pos(), place);
    EXPECT_EQ(shell.fronts, 1);

    // Every hiding shows the balloon again.
    click(widget("hideLabel"));
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    EXPECT_EQ(core->controls.trayIcon.balloonsShown(), 2);
}

TEST_F(WindowTest, RightOrMiddleDoubleClickRestoresAndSingleClicksDoNothing) {
    build();
    show();
    using R = QSystemTrayIcon::ActivationReason;
    struct Case {
        const char* what;
        std::vector<R> presses;
        bool restores;
    } cases[] = {
        {"left single", {R::Trigger}, false},
        {"right single", {R::Context}, false},
        {"middle single", {R::MiddleClick}, false},
        {"right then middle", {R::Context, R::MiddleClick}, false},
        {"left double", {R::Trigger, R::DoubleClick}, true},
        {"right double", {R::Context, R::Context}, true},
        {"middle double", {R::MiddleClick, R::MiddleClick}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        core->onHideClicked();
        ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
        viewtest::pump(QApplication::doubleClickInterval() + 50);  // no pairing with the case before
        for (R r : c.presses) window->tray().activation(r);
        if (c.restores) {
            EXPECT_TRUE(waitFor([&] { return shownNormal(); }));
        } else {
            viewtest::pump(100);
            EXPECT_TRUE(hiddenToTray());
        }
    }

    // Two right presses further apart than the double-click interval are two single clicks.
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    window->tray().activation(R::Context);
    viewtest::pump(QApplication::doubleClickInterval() + 100);
    window->tray().activation(R::Context);
    viewtest::pump(100);
    EXPECT_TRUE(hiddenToTray());
}

TEST_F(WindowTest, RightDoubleClickSwallowedByTheX11TrayWidgetStillRestores) {
    build();
    show();
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    // Qt's X11 tray widget turns the second right press into a double-click event and drops it.
    QWidget trayWidget;
    trayWidget.setObjectName(QStringLiteral("QSystemTrayIconSys"));
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(&trayWidget, &dbl);
    EXPECT_TRUE(waitFor([&] { return shownNormal(); }));
}

// A right single click opens the tray menu once the double-click interval has passed without a
// second right press (the wait's end is run here directly); a second press within it brings the
// window back instead, and no menu opens.
TEST_F(WindowTest, RightSingleClickOpensTheMenuAfterTheDoubleClickIntervalAndItsItemsReachTheModel) {
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\n");
    show();
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    viewtest::pump(QApplication::doubleClickInterval() + 50);
    view_qt::TrayView& tray = window->tray();
    using R = QSystemTrayIcon::ActivationReason;

    tray.activation(R::Context);
    EXPECT_TRUE(tray.menuPending());
    EXPECT_EQ(tray.menuDelayMs(), QApplication::doubleClickInterval());
    EXPECT_EQ(tray.shownMenu(), nullptr);
    tray.openMenu(QPoint(20, 20));
    EXPECT_FALSE(tray.menuPending());
    ASSERT_NE(tray.shownMenu(), nullptr);
    const QList<QAction*> actions = tray.shownMenu()->actions();
    // The second destination's items, a line, the reports' items, a line, the restore window and
    // the guide.
    ASSERT_EQ(actions.size(), 11);
    const std::pair<QString, bool> expected[] = {{QStringLiteral("두 번째 백업 위치: 없음"), false},
                                                 {QStringLiteral("두 번째 백업 위치 지정..."), true},
                                                 {QStringLiteral("두 번째 백업 위치 끄기"), false},
                                                 {QString(), false},
                                                 {QStringLiteral("원격 알림: 없음"), false},
                                                 {QStringLiteral("원격 알림 주소 지정..."), true},
                                                 {QStringLiteral("원격 알림 끄기"), false},
                                                 {QStringLiteral("시험 보내기"), false},
                                                 {QString(), false},
                                                 {QStringLiteral("보관본에서 복원..."), true},
                                                 {QStringLiteral("도움말"), true}};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(actions[i]->isSeparator(), i == 3 || i == 8);
        if (i == 3 || i == 8) continue;
        EXPECT_EQ(actions[i]->text(), expected[i].first);
        EXPECT_EQ(actions[i]->isEnabled(), expected[i].second);
    }

    // The picker's folder becomes SD; the next menu shows it.
    const std::string folder = appDir / "copies";
    shell.folderAnswers.push_back(folder);
    actions[1]->trigger();
    tray.shownMenu()->hide();
    ASSERT_TRUE(waitFor([&] { return core->state().secondDestination == folder; }));
    EXPECT_EQ(shell.folderRequests.size(), 1u);
    tray.openMenu(QPoint(20, 20));
    EXPECT_EQ(tray.shownMenu()->actions()[0]->text(), QString::fromStdString("두 번째 백업 위치: " + folder + "/"));
    EXPECT_TRUE(tray.shownMenu()->actions()[2]->isEnabled());
    tray.shownMenu()->hide();

    // A right double-click: the window comes back, and the menu never opens.
    viewtest::pump(QApplication::doubleClickInterval() + 50);
    tray.activation(R::Context);
    tray.activation(R::Context);
    EXPECT_FALSE(tray.menuPending());
    EXPECT_TRUE(waitFor([&] { return shownNormal(); }));
    // A left press after a right one: no menu either.
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    viewtest::pump(QApplication::doubleClickInterval() + 50);
    tray.activation(R::Context);
    tray.activation(R::Trigger);
    EXPECT_FALSE(tray.menuPending());
}

TEST_F(WindowTest, WithoutATrayTheHiddenWindowStaysOnTheTaskbarAndComesBackFromThere) {
    build("", /*trayAvailable=*/false);
    show();
    click(widget("hideLabel"));
    ASSERT_TRUE(waitFor([&] { return window->keptOnTaskbar(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(core->controls.window.visible());
    EXPECT_TRUE(core->controls.trayIcon.visible());

    // The user restores it from the taskbar: that stands for the double-click on the icon.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    ASSERT_TRUE(waitFor([&] { return shownNormal() && !window->keptOnTaskbar(); }));
    EXPECT_FALSE(core->controls.trayIcon.visible());
    EXPECT_EQ(core->controls.window.windowState(), controls::WindowState::Normal);
}

struct AtCase {
    const char* at;
    bool toTray;
    const char* label;
};

void PrintTo(const AtCase& c, std::ostream* os) { *os << "AT=\"" << c.at << "\""; }

class StartInTray : public WindowTest, public ::testing::WithParamInterface<AtCase> {};

TEST_P(StartInTray, TheWindowGoesToTheTrayAboutASecondAfterTheFirstShowOnlyWithAT1) {
    const std::string ini = std::string("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=") + GetParam().at + "\r\nTD=0\r\n";
    build(ini);
    QElapsedTimer shown;
    shown.start();
    show();
    EXPECT_EQ(window->startInTrayTimer().isActive(), GetParam().toTray);
    if (GetParam().toTray) {
        ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }, 3000));
        EXPECT_GE(shown.elapsed(), 900);
        EXPECT_EQ(core->controls.trayIcon.balloonsShown(), 1);
        EXPECT_FALSE(core->controls.startInTrayTimer.enabled());
        EXPECT_FALSE(window->startInTrayTimer().isActive()) << "the timer fires once";
    } else {
        viewtest::pump(1300);
        EXPECT_TRUE(shownNormal());
        EXPECT_EQ(core->controls.trayIcon.balloonsShown(), 0);
    }
    EXPECT_EQ(testsupport::readFile(iniPath()), ini) << "the load writes nothing";
}

INSTANTIATE_TEST_SUITE_P(AtValues, StartInTray,
                         ::testing::Values(AtCase{"1", true, "one"}, AtCase{"0", false, "zero"},
                                           AtCase{"x", false, "other"}, AtCase{" 1", true, "one_padded"},
                                           AtCase{"", false, "empty"}),
                         [](const auto& p) { return std::string(p.param.label); });

TEST_F(WindowTest, CloseLabelEndsTheProgramAndRemovesTheIcon) {
    build();
    show();
    core->onHideClicked();
    core->onTrayDoubleClicked();
    click(widget("closeLabel"));
    EXPECT_EQ(shell.quits, 1);
    EXPECT_TRUE(shell.boxes.empty());
    EXPECT_TRUE(waitFor([&] { return !window->isVisible() && !window->tray().icon().isVisible(); }));
}

TEST_F(WindowTest, CloseLabelDuringABackupRunShowsTheBusyBoxAndTheWindowStays) {
    build();
    show();
    // The run's message-processing step is where the waiting click is handled, with the busy
    // flag set.
    shell.whileProcessing = [&] {
        EXPECT_TRUE(core->state().backupRunning);
        click(widget("closeLabel"));
    };
    widget<QPushButton>("backupNowButton")->click();
    ASSERT_GE(shell.processed, 1);
    ASSERT_GE(shell.boxes.size(), 1u);
    EXPECT_EQ(shell.boxes[0].text, "백업 진행 중입니다.");
    EXPECT_EQ(shell.boxes[0].title, "데이터 백업");
    EXPECT_EQ(shell.quits, 0);
    EXPECT_FALSE(core->state().backupRunning);
    viewtest::pump(50);
    EXPECT_TRUE(shownNormal());
}

// The user's close through the system (Alt+F4, the taskbar's close) during a run gets the busy box,
// as "X" does; the session's end is never refused: the program ends once the run has.
TEST_F(WindowTest, ACloseDuringABackupRunGetsTheBusyBoxAndTheSessionsEndWaitsForTheRun) {
    build();
    show();
    bool refused = false, endingWaits = false;
    shell.whileProcessing = [&] {
        QCloseEvent close;
        QCoreApplication::sendEvent(window.get(), &close);
        refused = core->controls.window.visible() && shell.quits == 0 && !shell.boxes.empty() &&
                  shell.boxes.back().text == "백업 진행 중입니다.";
        core->controls.window.endSession();
        endingWaits = !core->controls.window.visible() && shell.quits == 0;
    };
    widget<QPushButton>("backupNowButton")->click();
    ASSERT_GE(shell.processed, 1);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(endingWaits);
    EXPECT_EQ(shell.quits, 1) << "the run has ended: so has the program";
    EXPECT_FALSE(core->state().backupRunning);
    EXPECT_TRUE(waitFor([&] { return !window->isVisible(); }));
}

TEST_F(WindowTest, ASystemCloseRequestWhileIdleEndsTheProgram) {
    build();
    show();
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    QCloseEvent close;
    QCoreApplication::sendEvent(window.get(), &close);
    EXPECT_EQ(shell.quits, 1);
    EXPECT_FALSE(core->controls.trayIcon.visible());
    EXPECT_TRUE(waitFor([&] { return !window->tray().icon().isVisible(); }));
}

// The tray draws the health model: each state its own badge on the program's tile, the model's
// tool tip, and the plain icon with the plain hint while nothing is known.
TEST_F(WindowTest, TrayIconAndToolTipFollowTheHealthState) {
    build();
    show();
    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    const auto badge = [&] {
        const QImage image = window->tray().icon().icon().pixmap(48, 48).toImage();
        return image.pixelColor(33, 43);  // inside the badge, below its sign
    };
    const QColor plain = badge();
    EXPECT_EQ(window->tray().shownState(), controls::HealthState::None);
    EXPECT_EQ(window->tray().icon().toolTip(), QStringLiteral("(주)Vorun 백업 유틸리티"));

    struct Case {
        controls::HealthState state;
        QColor colour;
    };
    const auto fill = [](controls::HealthState s) {
        const controls::Rgb c = controls::palette::badgeFor(s).fill;
        return QColor(c.r, c.g, c.b);
    };
    const Case cases[] = {{controls::HealthState::Good, fill(controls::HealthState::Good)},
                          {controls::HealthState::Failed, fill(controls::HealthState::Failed)},
                          {controls::HealthState::Stale, fill(controls::HealthState::Stale)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.state));
        const std::string tip = "(주)Vorun 백업 유틸리티\n상태 " + std::to_string(static_cast<int>(c.state));
        core->controls.trayIcon.setHealth(c.state, tip);
        EXPECT_EQ(window->tray().shownState(), c.state);
        EXPECT_EQ(window->tray().icon().toolTip().toStdString(), tip);
        EXPECT_EQ(badge(), c.colour);
        EXPECT_NE(badge(), plain);
    }
}

// A run that fails while the window is in the tray: the box as ever, the failed icon, the failure
// in the tool tip and a balloon for it; while the window is shown, no balloon.
TEST_F(WindowTest, FailedRunTurnsTheIconFailedAndBalloonsOnlyWhileHidden) {
    build("[ON]\r\nFD=1\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\nTR=0\r\n");  // no store database here
    show();
    widget<QPushButton>("backupNowButton")->click();
    ASSERT_EQ(shell.boxes.size(), 1u);
    EXPECT_EQ(core->controls.trayIcon.failureBalloons(), 0);
    EXPECT_EQ(window->tray().shownState(), controls::HealthState::Failed);

    core->onHideClicked();
    ASSERT_TRUE(waitFor([&] { return hiddenToTray(); }));
    clock.time.minute += 1;
    core->onBackupNowClicked();
    ASSERT_EQ(shell.boxes.size(), 2u);
    EXPECT_EQ(shell.boxes[1].title, "압축실패");
    EXPECT_EQ(core->controls.trayIcon.failureBalloons(), 1);
    EXPECT_EQ(core->controls.trayIcon.failureBalloonText(), health::shortReason(shell.boxes[1].text));
    const std::string tip = window->tray().icon().toolTip().toStdString();
    EXPECT_NE(tip.find("\n백업 상태: 실패\n백업 실패 24-01-15 14:31: " + health::shortReason(shell.boxes[1].text)),
              std::string::npos)
        << tip;
}

} // namespace
