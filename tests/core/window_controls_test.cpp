// The window's models as every view draws them: the design's places, captions and tab order, the
// busy ring's phases and colours, the tray icon's tool tip, badges and balloons, and the user's
// input reaching the handler bound to each model.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/palette.h"
#include "core/shell.h"
#include "core/window_controls.h"

namespace {

using controls::Geometry;

// The expected state of one control. The model pointer is both the control to read and the key
// textOf looks it up by, so it must point into the same WindowControls object that is handed to
// textOf.
struct Row {
    const controls::Control* model;
    Geometry geometry;
    std::vector<std::string> text;  // caption, text, or the items of a list
    bool visible;
    int tab;  // -1: no tab stop
};

// Finds a control's shown text by comparing addresses, the two label lists first and then the
// single members. driveCombo and busyRing have no branch and fall through to the empty list, which
// is what their rows expect. A new control that shows text needs its own branch here, or its row
// would be compared with an empty list.
std::vector<std::string> textOf(const WindowControls& c, const controls::Control* m) {
    for (const controls::Label* l : c.titleLabels())
        if (l == m) return {l->caption};
    for (const controls::Label* l : c.bodyLabels())
        if (l == m) return {l->caption};
    // A combo gives its whole item list, so a row checks the items and their order; which one is
    // selected is checked apart from the rows.
    if (m == &c.profileCombo) return c.profileCombo.items;
    if (m == &c.scheduleCombo) return c.scheduleCombo.items;
    if (m == &c.serverIpEdit) return {c.serverIpEdit.text()};
    if (m == &c.backupNowButton) return {c.backupNowButton.caption};
    if (m == &c.saveButton) return {c.saveButton.caption};
    if (m == &c.restoreButton) return {c.restoreButton.caption};
    if (m == &c.startInTrayCheck) return {c.startInTrayCheck.caption};
    if (m == &c.quietHoursCheck) return {c.quietHoursCheck.caption};
    if (m == &c.activityLog) return c.activityLog.lines();
    return {};
}

// The controls are freshly built and no application is attached, so these are the models' own
// start values, before any settings or start-up code changes them.
TEST(WindowControls, EveryControlAtItsDesignPlaceWithItsCaptionStartStateAndTabStop) {
    const WindowControls c;
    // Each row reads: control, {left, top, width, height}, text, visible, tab. The ring covers 190
    // to 250 across and 228 to 288 down, on top of both hint labels, and it is the one control
    // that starts invisible. The tab numbers run from 0 to 10 without a 6; just their order
    // matters.
    const Row rows[] = {
        {&c.databaseLabel, {40, 104, 80, 22}, {"데이터베이스"}, true, -1},
        {&c.profileCombo, {130, 104, 135, 23}, {"배달대행", "Vorun업소"}, true, 2},
        {&c.serverIpEdit, {280, 104, 137, 23}, {"txt_serverip"}, true, 3},  // hidden by the application
        {&c.scheduleLabel, {40, 152, 80, 22}, {"백업주기"}, true, -1},
        {&c.scheduleCombo, {130, 151, 135, 23}, {"백업안함", "30분마다", "1시간마다", "2시간마다", "3시간마다", "4시간마다"}, true, 0},
        {&c.backupNowButton, {280, 150, 75, 25}, {"지금백업"}, true, 1},
        {&c.driveLabel, {40, 200, 80, 22}, {"백업경로"}, true, -1},
        {&c.driveCombo, {130, 201, 135, 21}, {}, true, 4},
        {&c.saveButton, {280, 199, 75, 25}, {"설정저장"}, true, 5},
        {&c.driveHint, {40, 228, 377, 22}, {"실제 백업 파일이 저장될 드라이브를 선택하고 설정저장하세요."}, true, -1},
        {&c.cloudHint, {40, 256, 377, 22}, {"로컬디스크,외장하드 또는 클라우드 드라이브를 모두 지원합니다."}, true, -1},
        {&c.busyRing, {190, 228, 60, 60}, {}, false, -1},
        {&c.startInTrayCheck, {208, 47, 209, 17}, {"실행시 트레이아이콘으로 실행"}, true, 7},
        {&c.quietHoursCheck, {208, 70, 209, 17}, {"18~22까지 자동백업을 하지 않음"}, true, 9},
        {&c.activityLog, {24, 304, 409, 97}, {"Memo1"}, true, 8},
        {&c.restoreButton, {24, 407, 75, 25}, {"복원실행"}, true, 10},
        {&c.hideLabel, {391, 1, 34, 34}, {"_"}, true, -1},
        {&c.closeLabel, {425, 1, 34, 34}, {"X"}, true, -1},
    };
    // The loop visits listed rows only, so a control added to the window without a row would go
    // unnoticed if the counts were not compared first.
    ASSERT_EQ(c.all().size(), std::size(rows)) << "every control the window draws has its row";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.model->name);
        const Geometry& g = r.model->geometry;
        // Compared as vectors so that a mismatch prints all four numbers of both sides.
        EXPECT_EQ((std::vector<int>{g.left, g.top, g.width, g.height}),
                  (std::vector<int>{r.geometry.left, r.geometry.top, r.geometry.width, r.geometry.height}));
        EXPECT_EQ(textOf(c, r.model), r.text);
        EXPECT_EQ(r.model->visible(), r.visible);
        EXPECT_EQ(r.model->tabOrder, r.tab);
    }
    // Index 0 is the first item in the rows above: a new window starts with "백업안함" as its schedule
    // and "배달대행" as its profile.
    EXPECT_EQ(c.scheduleCombo.itemIndex(), 0);
    EXPECT_EQ(c.profileCombo.itemIndex(), 0);
    EXPECT_FALSE(c.busyRing.enabled());
    EXPECT_EQ(c.window.caption, "(주)Vorun 백업 유틸리티");
}

// Follows from the tab numbers, not from the places on screen: activityLog (8) comes before
// quietHoursCheck (9) although it sits lower in the window. The gap at 6 is passed over, and
// controls with -1 are left out.
TEST(WindowControls, TabStopsRunInTheDesignsOrder) {
    const WindowControls c;
    std::vector<std::string> names;
    for (const controls::Control* stop : c.tabStops()) names.push_back(stop->name);
    EXPECT_EQ(names, (std::vector<std::string>{"scheduleCombo", "backupNowButton", "profileCombo", "serverIpEdit", "driveCombo",
                                               "saveButton", "startInTrayCheck", "activityLog", "quietHoursCheck",
                                               "restoreButton"}));
}

TEST(BusyRingModel, TheStepIsCurrentTheSegmentsBeforeItBehindAndThoseAfterItAhead) {
    controls::BusyRing ring{"busyRing", {0, 0, 60, 60}};
    ring.setEnabled(true);
    // Four advances from the top put the step on segment 4, so 0 to 3 are behind it and 5 to 11
    // ahead.
    for (int i = 0; i < 4; ++i) ring.advance();
    using P = controls::BusyRing::Phase;
    // One entry for each of the twelve segments; the list has to change together with kSegments.
    const P want[] = {P::Behind, P::Behind, P::Behind, P::Behind, P::Current, P::Ahead,
                      P::Ahead,  P::Ahead,  P::Ahead,  P::Ahead,  P::Ahead,   P::Ahead};
    for (int i = 0; i < controls::BusyRing::kSegments; ++i) EXPECT_EQ(ring.phase(i), want[i]) << "segment " << i;
    // The colours every view paints them in: red for the step, the active blue behind, grey ahead.
    EXPECT_EQ(controls::palette::ringColour(P::Current), (controls::Rgb{255, 0, 0}));
    EXPECT_EQ(controls::palette::ringColour(P::Behind), (controls::Rgb{159, 159, 255}));
    EXPECT_EQ(controls::palette::ringColour(P::Ahead), (controls::Rgb{192, 192, 192}));
    // A full turn comes back to the top.
    for (int i = 0; i < 8; ++i) ring.advance();
    // 4 + 8 = 12 advances wrap the step to 0. Phases don't carry over a turn: segment 11, passed
    // just before, counts as ahead again.
    EXPECT_EQ(ring.step(), 0);
    EXPECT_EQ(ring.phase(0), P::Current);
    EXPECT_EQ(ring.phase(11), P::Ahead);
}

TEST(TrayIconModel, ToolTipIsTheHintUntilTheHealthTellsOne) {
    WindowControls c;
    EXPECT_EQ(c.trayIcon.toolTip(), "(주)Vorun 백업 유틸리티");
    EXPECT_EQ(c.trayIcon.healthState(), controls::HealthState::None);
    // The given text replaces the hint as a whole, so the caller puts the program's name in its
    // first line itself.
    c.trayIcon.setHealth(controls::HealthState::Good, "(주)Vorun 백업 유틸리티\n백업 상태: 정상");
    EXPECT_EQ(c.trayIcon.toolTip(), "(주)Vorun 백업 유틸리티\n백업 상태: 정상");
    EXPECT_EQ(c.trayIcon.healthState(), controls::HealthState::Good);
    // Each state's badge: a tick on green, a cross on red, a clock on amber; the plain white clock.
    using controls::palette::Badge;
    using controls::palette::badgeFor;
    EXPECT_EQ(badgeFor(controls::HealthState::Good), (Badge{{46, 160, 67}, Badge::Sign::Tick, true}));
    EXPECT_EQ(badgeFor(controls::HealthState::Failed), (Badge{{214, 40, 40}, Badge::Sign::Cross, true}));
    // Stale shares the clock sign with the plain badge; the colour and the last flag tell them
    // apart.
    EXPECT_EQ(badgeFor(controls::HealthState::Stale), (Badge{{235, 150, 0}, Badge::Sign::Clock, true}));
    EXPECT_EQ(badgeFor(controls::HealthState::None), controls::palette::kPlainBadge);
    EXPECT_EQ(controls::palette::kPlainBadge, (Badge{{255, 255, 255}, Badge::Sign::Clock, false}));
}

TEST(TrayIconModel, BalloonsComeInTheOrderAskedEachOnceToAViewThatFollows) {
    WindowControls c;
    auto& tray = c.trayIcon;
    std::vector<controls::Balloon> drawn;
    // The serial of the last balloon drawn. Serials start at 1, so 0 asks for everything still
    // kept.
    int seen = 0;
    tray.observe([&] {
        for (const controls::Balloon& b : tray.balloonsAfter(seen)) {
            drawn.push_back(b);
            // Moved on with each balloon, so a later notification that brings no new one draws
            // nothing twice.
            seen = b.serial;
        }
    });
    tray.showBalloon();
    tray.showFailureBalloon("백업 파일을 만들 수 없습니다");
    tray.setVisible(true);  // no balloon of its own
    tray.showBalloon();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].title, "(주)Vorun 백업 유틸리티");
    EXPECT_EQ(drawn[0].text, "프로그램을 보시려면 더블클릭하세요.");
    EXPECT_EQ(drawn[0].kind, controls::Balloon::Kind::Information);
    EXPECT_EQ(drawn[1].title, "백업 실패");
    EXPECT_EQ(drawn[1].text, "백업 파일을 만들 수 없습니다");
    EXPECT_EQ(drawn[1].kind, controls::Balloon::Kind::Warning);
    // Both kinds share one run of serials: information 1, warning 2, information 3.
    // failureBalloons counts the warning alone.
    EXPECT_EQ(drawn[2].serial, 3);
    EXPECT_EQ(tray.balloonsShown(), 3);
    EXPECT_EQ(tray.failureBalloons(), 1);
    // A view that comes late still finds the recent ones, not the whole history.
    for (int i = 0; i < 20; ++i) tray.showBalloon();
    // 3 + 20 = 23 balloons were shown, but at most the newest 8 are kept; a view starting from 0
    // gets those, ending with serial 23.
    const auto late = tray.balloonsAfter(0);
    ASSERT_FALSE(late.empty());
    EXPECT_LE(late.size(), 8u);
    EXPECT_EQ(late.back().serial, 23);
}

TEST(ControlModels, TheUsersInputSetsTheModelThenRunsTheBoundHandlerAndCodeRunsNone) {
    WindowControls c;
    std::vector<std::string> ran;
    // Makes a handler that records its name. The name is captured by value because the parameter
    // is gone once note returns, while the list is shared by reference.
    const auto note = [&](const char* what) { return [&ran, what] { ran.push_back(what); }; };
    c.backupNowButton.onClick = note("backup");
    c.hideLabel.onClick = note("hide");
    c.profileCombo.onChosen = note("profile");
    c.startInTrayCheck.onClick = note("tray check");
    c.trayIcon.onDoubleClick = note("tray");
    c.startInTrayTimer.onTimeout = note("timer");
    c.clock.onTick = note("tick");
    c.window.onCloseRequest = note("close");

    // From code: the models change, no handler runs.
    c.profileCombo.setItemIndex(1);
    c.startInTrayCheck.setChecked(true);
    EXPECT_TRUE(ran.empty());

    c.backupNowButton.click();
    c.hideLabel.click();
    c.closeLabel.click();  // bound to nothing here: nothing runs
    // The index was set to 1 from code above, so reading 0 afterwards proves that the choice
    // itself changed the model.
    c.profileCombo.choose(0);
    EXPECT_EQ(c.profileCombo.itemIndex(), 0);
    // The argument is the state the box takes, not a toggle: it was checked from code and ends
    // unchecked.
    c.startInTrayCheck.click(false);
    EXPECT_FALSE(c.startInTrayCheck.checked());
    c.trayIcon.doubleClick();
    c.startInTrayTimer.timeout();
    c.clock.tick();  // not active yet: the reading is not taken
    c.clock.setActive(true);
    c.clock.tick();
    c.window.requestClose();
    // Comparing the whole list proves the order and that each handler ran once; the single "tick"
    // shows that the one before setActive was dropped.
    EXPECT_EQ(ran, (std::vector<std::string>{"backup", "hide", "profile", "tray check", "tray", "timer", "tick", "close"}));
}

// The kind is the text with each run of digits turned into one "#", so the same failure half an
// hour later (2401150000, then 2401150030 in the file name) gives an equal kind.
TEST(Notices, FailuresThatDifferOnlyInTheirNumbersAreOfOneKind) {
    EXPECT_EQ(noticeKind("d:\\VORUN_BACKUP\\2401150000 vorundb.fbk: 경로를 찾을 수 없습니다"),
              noticeKind("d:\\VORUN_BACKUP\\2401150030 vorundb.fbk: 경로를 찾을 수 없습니다"));
    // A run of nine digits and one of two both shrink to a single "#", so the length of a number
    // makes no difference either.
    EXPECT_EQ(noticeKind("오류 335544344 at 12"), "오류 # at #");
    // The same path with another reason stays a different kind, since the words around the numbers
    // are kept.
    EXPECT_NE(noticeKind("d:\\VORUN_BACKUP\\2401150000 vorundb.fbk: 경로를 찾을 수 없습니다"),
              noticeKind("d:\\VORUN_BACKUP\\2401150000 vorundb.fbk: 디스크가 가득 찼습니다"));
    EXPECT_EQ(noticeKind(""), "");
}

} // namespace
