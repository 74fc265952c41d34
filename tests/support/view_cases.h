#pragma once
// What every view must do with the window's models, run by each view's suite against its own
// widgets: draw every control at its model's place with its model's text and state, walk the tab
// stops in the models' order, hand the user's input to the models, show the tray icon's tool tip,
// badge and balloons as the model has them, and paint the busy ring's segments in their phases'
// colours. Each suite gives a View with:
//   std::optional<viewcases::Drawn> drawn(const controls::Control&)   the widget drawn for a model;
//                                     none where the view paints the control itself
//   std::vector<std::string> tabChain()    the tab stops' object names, in the order the view walks them
//   void click(controls::Button&), clickLabel(controls::Label&), choose(controls::ComboBox&, int),
//        toggle(controls::CheckBox&), chooseDrive(controls::DriveComboBox&, int), doubleClickTray(),
//        closeBySystem()              the user's (or the system's) action on the widget
//   std::string trayToolTip(); controls::HealthState trayState(); int balloonsDrawn();
//        controls::Balloon lastBalloonDrawn()   what the tray icon shows
//   controls::Rgb ringColourAt(int segment)     the ring as painted now, in the middle of a segment
//   void settle()                  lets the view take what is queued for it
//   void minimizeBySystem(), restoreBySystem(); bool minimized()   the user's minimize and restore
//                                  through the system (a taskbar click, Win+M), and what is drawn
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "controls/palette.h"
#include "core/window_controls.h"

namespace viewcases {

struct Drawn {
    controls::Geometry geometry;
    int heightSlack = 0;  // a box that the system makes as high as its font needs may be this much higher
    bool visible = false;
    bool enabled = false;
    std::vector<std::string> text;  // caption, text, items or lines, as the widget shows them
};

// What a model's widget must show.
inline std::vector<std::string> expectedText(const WindowControls& c, const controls::Control& m) {
    for (const controls::Label* l : c.titleLabels())
        if (l == &m) return {l->caption};
    for (const controls::Label* l : c.bodyLabels())
        if (l == &m) return {l->caption};
    if (&m == &c.profileCombo) return c.profileCombo.items;
    if (&m == &c.scheduleCombo) return c.scheduleCombo.items;
    if (&m == &c.driveCombo) return c.driveCombo.items();
    if (&m == &c.serverIpEdit) return {c.serverIpEdit.text()};
    if (&m == &c.activityLog) return c.activityLog.lines();
    for (const controls::Button* b : {&c.backupNowButton, &c.saveButton, &c.restoreButton})
        if (b == &m) return {b->caption};
    for (const controls::CheckBox* b : {&c.startInTrayCheck, &c.quietHoursCheck})
        if (b == &m) return {b->caption};
    return {};
}

// Every control is drawn at its model's place, in its model's state and with its text; what the
// view paints itself is listed in `painted`, and nothing else is left out.
template <class View>
void everyWidgetFollowsItsModel(View& v, const WindowControls& c, const std::vector<const controls::Control*>& painted) {
    for (const controls::Control* m : c.all()) {
        SCOPED_TRACE(m->name);
        const std::optional<Drawn> d = v.drawn(*m);
        if (!d) {
            EXPECT_NE(std::find(painted.begin(), painted.end(), m), painted.end()) << "no widget for it";
            continue;
        }
        EXPECT_EQ(d->geometry.left, m->geometry.left);
        EXPECT_EQ(d->geometry.top, m->geometry.top);
        EXPECT_EQ(d->geometry.width, m->geometry.width);
        EXPECT_GE(d->geometry.height, m->geometry.height);
        EXPECT_LE(d->geometry.height, m->geometry.height + d->heightSlack);
        EXPECT_EQ(d->visible, m->visible());
        EXPECT_EQ(d->enabled, m->enabled());
        if (m != &c.busyRing) {
            EXPECT_EQ(d->text, expectedText(c, *m));
        }
    }
}

// The Tab key walks the tab stops in the models' order.
template <class View>
void tabOrderIsTheModels(View& v, const WindowControls& c) {
    std::vector<std::string> want;
    for (const controls::Control* stop : c.tabStops()) want.push_back(stop->name);
    EXPECT_EQ(v.tabChain(), want);
}

// The user's input reaches the model and the handler bound to it, once per action; the view runs
// no handler of its own.
template <class View>
void userInputReachesTheModels(View& v, WindowControls& c) {
    std::vector<std::string> ran;
    const auto note = [&ran](const char* what) { return [&ran, what] { ran.push_back(what); }; };
    c.backupNowButton.onClick = note("backupNowButton");
    c.saveButton.onClick = note("saveButton");
    c.restoreButton.onClick = note("restoreButton");
    c.hideLabel.onClick = note("hideLabel");
    c.closeLabel.onClick = note("closeLabel");
    c.profileCombo.onChosen = note("profileCombo");
    c.scheduleCombo.onChosen = note("scheduleCombo");
    c.startInTrayCheck.onClick = note("startInTrayCheck");
    c.quietHoursCheck.onClick = note("quietHoursCheck");
    c.trayIcon.onDoubleClick = note("tray");
    c.window.onCloseRequest = note("close");
    c.trayIcon.setVisible(true);
    v.settle();

    v.click(c.backupNowButton);
    v.click(c.saveButton);
    v.click(c.restoreButton);
    v.clickLabel(c.hideLabel);
    v.clickLabel(c.closeLabel);
    v.choose(c.profileCombo, 1);
    EXPECT_EQ(c.profileCombo.itemIndex(), 1);
    v.choose(c.scheduleCombo, 3);
    EXPECT_EQ(c.scheduleCombo.itemIndex(), 3);
    const bool wasChecked = c.quietHoursCheck.checked();
    v.toggle(c.quietHoursCheck);
    EXPECT_NE(c.quietHoursCheck.checked(), wasChecked);
    v.toggle(c.startInTrayCheck);
    if (c.driveCombo.items().size() > 1) {
        v.chooseDrive(c.driveCombo, 1);
        EXPECT_EQ(c.driveCombo.drive(), c.driveCombo.items()[1][0]);
    }
    v.doubleClickTray();
    v.closeBySystem();
    v.settle();
    EXPECT_EQ(ran, (std::vector<std::string>{"backupNowButton", "saveButton", "restoreButton", "hideLabel", "closeLabel",
                                             "profileCombo", "scheduleCombo", "quietHoursCheck", "startInTrayCheck", "tray",
                                             "close"}));
}

// The tray icon shows the model's tool tip (the hint until the health tells one) and badge, and
// each balloon the model shows while the icon stands, in order, and none while it does not.
template <class View>
void trayShowsTheModel(View& v, WindowControls& c) {
    auto& tray = c.trayIcon;
    EXPECT_EQ(v.trayToolTip(), tray.hint);
    tray.setVisible(true);
    v.settle();
    for (auto state : {controls::HealthState::Good, controls::HealthState::Failed, controls::HealthState::Stale}) {
        const std::string tip = tray.hint + "\n상태 " + std::to_string(static_cast<int>(state));
        tray.setHealth(state, tip);
        v.settle();
        EXPECT_EQ(v.trayState(), state);
        EXPECT_EQ(v.trayToolTip(), tip);
    }

    const int before = v.balloonsDrawn();
    tray.showBalloon();
    v.settle();
    ASSERT_EQ(v.balloonsDrawn(), before + 1);
    EXPECT_EQ(v.lastBalloonDrawn().title, tray.balloonTitle);
    EXPECT_EQ(v.lastBalloonDrawn().text, tray.balloonText);
    EXPECT_EQ(v.lastBalloonDrawn().kind, controls::Balloon::Kind::Information);
    tray.showFailureBalloon("백업 파일을 만들 수 없습니다");
    v.settle();
    ASSERT_EQ(v.balloonsDrawn(), before + 2);
    EXPECT_EQ(v.lastBalloonDrawn().title, tray.failureBalloonTitle);
    EXPECT_EQ(v.lastBalloonDrawn().text, "백업 파일을 만들 수 없습니다");
    EXPECT_EQ(v.lastBalloonDrawn().kind, controls::Balloon::Kind::Warning);

    tray.setVisible(false);
    tray.showBalloon();
    tray.showFailureBalloon("다시 실패");
    v.settle();
    EXPECT_EQ(v.balloonsDrawn(), before + 2) << "no balloon without the icon";
    tray.setVisible(true);
    v.settle();
    EXPECT_EQ(v.balloonsDrawn(), before + 2) << "nor later, when it comes back";
}

// The ring paints each segment in the colour of its phase, at several steps.
template <class View>
void ringPaintsEachSegmentInItsPhasesColour(View& v, controls::BusyRing& ring) {
    ring.setVisible(true);
    ring.setEnabled(true);
    for (int step : {0, 4, 11}) {
        while (ring.step() != step) ring.advance();
        v.settle();
        for (int i = 0; i < controls::BusyRing::kSegments; ++i)
            EXPECT_EQ(v.ringColourAt(i), controls::palette::ringColour(ring.phase(i))) << "step " << step << ", segment " << i;
    }
    ring.setEnabled(false);
}

// A window the user minimized (or brought back) through the system stays as the user left it
// while the program draws the rest: a job's start and end (the commands disabled and enabled, the
// reason a logoff must wait, the ring) never bring it up again, nor minimize it. The form knows.
template <class View>
void userMinimizeAndRestoreLast(View& v, WindowControls& c) {
    const auto jobStartsAndEnds = [&] {
        for (const bool running : {true, false}) {
            c.window.setBusyReason(running ? "백업 중입니다. 잠시 기다려 주세요." : "");
            c.backupNowButton.setEnabled(!running);
            c.busyRing.setVisible(running);
            c.busyRing.setEnabled(running);
            v.settle();
        }
    };
    v.minimizeBySystem();
    v.settle();
    ASSERT_TRUE(v.minimized());
    EXPECT_EQ(c.window.windowState(), controls::WindowState::Minimized);
    jobStartsAndEnds();
    EXPECT_TRUE(v.minimized()) << "a job brought the minimized window back";

    v.restoreBySystem();
    v.settle();
    ASSERT_FALSE(v.minimized());
    EXPECT_EQ(c.window.windowState(), controls::WindowState::Normal);
    jobStartsAndEnds();
    EXPECT_FALSE(v.minimized()) << "a job minimized the window";
}

} // namespace viewcases
