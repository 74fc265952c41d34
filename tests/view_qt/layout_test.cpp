// The window as the user first sees it: every control's place, size, caption, start state and
// tab order, the title strip, the frame, the font, the place at the first show and the focus.
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>

#include "view_qt/look.h"
#include "view_qt/titlestrip.h"
#include "windowfixture.h"

namespace {

using viewtest::WindowTest;

enum class Kind { Label, Button, Combo, Drive, Check, Edit, Memo, Ring };

struct Row {
    const char* name;
    Kind kind;
    QRect geometry;
    QStringList text;  // caption, or the items of a list
    bool visible;
    int tab;  // -1: no tab stop
};

const Row kRows[] = {
    {"databaseLabel", Kind::Label, {40, 104, 80, 22}, {"데이터베이스"}, true, -1},
    {"profileCombo", Kind::Combo, {130, 104, 135, 23}, {"배달대행", "Vorun업소"}, true, 2},
    {"serverIpEdit", Kind::Edit, {280, 104, 137, 23}, {"txt_serverip"}, false, 3},
    {"scheduleLabel", Kind::Label, {40, 152, 80, 22}, {"백업주기"}, true, -1},
    {"scheduleCombo", Kind::Combo, {130, 151, 135, 23},
     {"백업안함", "30분마다", "1시간마다", "2시간마다", "3시간마다", "4시간마다"}, true, 0},
    {"backupNowButton", Kind::Button, {280, 150, 75, 25}, {"지금백업"}, true, 1},
    {"driveLabel", Kind::Label, {40, 200, 80, 22}, {"백업경로"}, true, -1},
    {"driveCombo", Kind::Drive, {130, 201, 135, 21}, {"c:", "d:"}, true, 4},
    {"saveButton", Kind::Button, {280, 199, 75, 25}, {"설정저장"}, true, 5},
    {"driveHint", Kind::Label, {40, 228, 377, 22}, {"실제 백업 파일이 저장될 드라이브를 선택하고 설정저장하세요."}, true, -1},
    {"cloudHint", Kind::Label, {40, 256, 377, 22}, {"로컬디스크,외장하드 또는 클라우드 드라이브를 모두 지원합니다."}, true, -1},
    {"busyRing", Kind::Ring, {190, 228, 60, 60}, {}, false, -1},
    {"startInTrayCheck", Kind::Check, {208, 47, 209, 17}, {"실행시 트레이아이콘으로 실행"}, true, 7},
    {"quietHoursCheck", Kind::Check, {208, 70, 209, 17}, {"18~22까지 자동백업을 하지 않음"}, true, 9},
    {"activityLog", Kind::Memo, {24, 304, 409, 97}, {"Memo1"}, true, 8},
    {"restoreButton", Kind::Button, {24, 407, 75, 25}, {"복원실행"}, true, 10},
};

QStringList items(const QComboBox* box) {
    QStringList l;
    for (int i = 0; i < box->count(); ++i) l << box->itemText(i);
    return l;
}

TEST_F(WindowTest, EveryControlAtItsPlaceWithItsCaptionAndStartState) {
    drives.addDrive('d');
    build();
    for (const Row& row : kRows) {
        SCOPED_TRACE(row.name);
        QWidget* w = widget(row.name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), row.geometry);
        EXPECT_EQ(!w->isHidden(), row.visible);
        EXPECT_EQ(w->font().family(), view_qt::uiFamily());
        EXPECT_EQ(w->font().pixelSize(), 13);
        switch (row.kind) {
        case Kind::Label: {
            auto* l = qobject_cast<QLabel*>(w);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->text(), row.text.front());
            EXPECT_EQ(l->alignment(), Qt::AlignCenter);
            EXPECT_FALSE(l->wordWrap());
            break;
        }
        case Kind::Button: {
            auto* b = qobject_cast<QPushButton*>(w);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->text(), row.text.front());
            break;
        }
        case Kind::Combo: {
            auto* c = qobject_cast<QComboBox*>(w);
            ASSERT_NE(c, nullptr);
            EXPECT_FALSE(c->isEditable());
            EXPECT_EQ(items(c), row.text);
            EXPECT_EQ(c->currentIndex(), 0);
            break;
        }
        case Kind::Drive: {
            auto* c = qobject_cast<QComboBox*>(w);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(items(c), row.text);
            EXPECT_EQ(c->currentIndex(), -1) << "the test's current folder is on no drive";
            break;
        }
        case Kind::Check: {
            auto* c = qobject_cast<QCheckBox*>(w);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(c->text(), row.text.front());
            EXPECT_FALSE(c->isChecked());
            break;
        }
        case Kind::Edit: {
            auto* e = qobject_cast<QLineEdit*>(w);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->text(), row.text.front());
            break;
        }
        case Kind::Memo: {
            auto* m = qobject_cast<QPlainTextEdit*>(w);
            ASSERT_NE(m, nullptr);
            EXPECT_EQ(m->toPlainText(), row.text.front());
            EXPECT_EQ(m->lineWrapMode(), QPlainTextEdit::NoWrap);
            EXPECT_EQ(m->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            EXPECT_EQ(m->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            EXPECT_FALSE(m->isReadOnly());
            break;
        }
        case Kind::Ring:
            EXPECT_FALSE(w->autoFillBackground());
            break;
        }
    }
    EXPECT_EQ(widget("clock"), nullptr) << "the clock is never shown";
}

TEST_F(WindowTest, TabOrderFollowsTheTableAndPanelTakesNoFocus) {
    build();
    std::vector<std::pair<int, QString>> stops;
    for (const Row& row : kRows)
        if (row.tab >= 0) stops.emplace_back(row.tab, QString::fromUtf8(row.name));
    std::sort(stops.begin(), stops.end());
    QStringList want;
    for (const auto& s : stops) want << s.second;

    QSet<QString> names(want.begin(), want.end());
    QStringList chain;
    QWidget* start = widget("scheduleCombo");
    ASSERT_NE(start, nullptr);
    QWidget* w = start;
    do {
        if (names.contains(w->objectName()) && (w->focusPolicy() & Qt::TabFocus)) chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start && chain.size() <= want.size());
    EXPECT_EQ(chain, want);
    EXPECT_EQ(widget("titleStrip")->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowTest, FramelessFixedWindowWithTitleStripAndItsTwoLabels) {
    build();
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), QSize(460, 449));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("(주)Vorun 백업 유틸리티"));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->palette().color(QPalette::Window), window->palette().color(QPalette::Button));

    auto* panel = widget<view_qt::TitleStrip>("titleStrip");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->geometry(), QRect(0, 0, 460, 36));
    EXPECT_EQ(panel->caption(), QStringLiteral("          (주)Vorun 자동 백업 유틸리티"));
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(33, 103, 188));
    EXPECT_EQ(panel->frameShape(), QFrame::Panel);
    EXPECT_EQ(panel->frameShadow(), QFrame::Raised);
    EXPECT_EQ(panel->lineWidth(), 1);
    EXPECT_EQ(panel->font().pixelSize(), 13);

    struct {
        const char* name;
        QRect geometry;
        const char* caption;
    } labels[] = {{"hideLabel", {391, 1, 34, 34}, "_"}, {"closeLabel", {425, 1, 34, 34}, "X"}};
    for (const auto& l : labels) {
        SCOPED_TRACE(l.name);
        auto* label = widget<QLabel>(l.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->parentWidget(), panel);
        EXPECT_EQ(label->geometry(), l.geometry);
        EXPECT_EQ(label->text(), QString::fromUtf8(l.caption));
        EXPECT_EQ(label->alignment(), Qt::AlignCenter);
        EXPECT_EQ(label->font().pixelSize(), 19);
        EXPECT_TRUE(label->font().bold());
        EXPECT_EQ(label->font().family(), view_qt::uiFamily());
        EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::white));
    }
}

TEST_F(WindowTest, TheInterfaceFontIsNanumGothicWhenInstalled) {
    if (!QFontDatabase::hasFamily(QStringLiteral("NanumGothic"))) GTEST_SKIP() << "fonts-nanum is not installed";
    EXPECT_EQ(view_qt::uiFamily(), QStringLiteral("NanumGothic"));
}

TEST_F(WindowTest, FirstShowCentresTheWindowFocusesTheScheduleAndEmptiesTheLog) {
    build();
    show();
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(window->geometry().center().x() - work.center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - work.center().y()), 1);
    EXPECT_EQ(window->focusWidget(), widget("scheduleCombo"));
    EXPECT_TRUE(widget<QPlainTextEdit>("activityLog")->toPlainText().isEmpty());
    EXPECT_TRUE(widget("serverIpEdit")->isHidden());
    EXPECT_TRUE(widget<QLineEdit>("serverIpEdit")->text().isEmpty());

    // A window moved by the system keeps its place when it comes back from the tray.
    window->move(window->pos() + QPoint(13, 7));
    const QPoint moved = window->pos();
    core->onHideClicked();
    ASSERT_TRUE(viewtest::waitFor([&] { return hiddenToTray(); }));
    core->onTrayDoubleClicked();
    ASSERT_TRUE(viewtest::waitFor([&] { return shownNormal(); }));
    EXPECT_EQ(window->pos(), moved);
}

TEST_F(WindowTest, SettingsLoadedAtFirstShowAreDrawnWithoutRunningHandlers) {
    drives.addDrive('d');
    const std::string ini = "[ON]\r\nFD=1\r\nBR=3\r\nBD=d\r\nAT=1\r\nTD=1\r\n";
    build(ini);
    show();
    EXPECT_EQ(widget<QComboBox>("profileCombo")->currentIndex(), 1);
    EXPECT_EQ(widget<QComboBox>("scheduleCombo")->currentIndex(), 3);
    EXPECT_EQ(widget<QComboBox>("driveCombo")->currentText(), QStringLiteral("d:"));
    EXPECT_TRUE(widget<QCheckBox>("startInTrayCheck")->isChecked());
    EXPECT_TRUE(widget<QCheckBox>("quietHoursCheck")->isChecked());
    EXPECT_EQ(testsupport::readFile(iniPath()), ini) << "drawing the loaded settings writes nothing";
}

TEST_F(WindowTest, UserInputGoesToTheModelsAndHandlers) {
    drives.addDrive('d');
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();

    auto* database = widget<QComboBox>("profileCombo");
    database->setCurrentIndex(1);
    emit database->activated(1);
    EXPECT_EQ(core->controls.profileCombo.itemIndex(), 1);

    auto* schedule = widget<QComboBox>("scheduleCombo");
    schedule->setCurrentIndex(2);
    emit schedule->activated(2);
    EXPECT_EQ(core->controls.scheduleCombo.itemIndex(), 2);

    auto* drive = widget<QComboBox>("driveCombo");
    drive->setCurrentIndex(1);
    emit drive->activated(1);
    EXPECT_EQ(core->controls.driveCombo.drive(), 'd');

    widget<QCheckBox>("quietHoursCheck")->click();
    EXPECT_TRUE(core->controls.quietHoursCheck.checked());

    // The save button stores what the user chose.
    widget<QPushButton>("saveButton")->click();
    const std::string saved = testsupport::readFile(iniPath());
    EXPECT_NE(saved.find("FD=1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BR=2"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BD=d"), std::string::npos) << saved;
    EXPECT_NE(saved.find("TD=1"), std::string::npos) << saved;

    // Ticked by the user: written at once, and the window goes to the tray.
    widget<QCheckBox>("startInTrayCheck")->click();
    EXPECT_TRUE(core->controls.startInTrayCheck.checked());
    EXPECT_NE(testsupport::readFile(iniPath()).find("AT=1"), std::string::npos);
    EXPECT_TRUE(viewtest::waitFor([&] { return hiddenToTray(); }));
}

TEST_F(WindowTest, ModelChangesRedrawTheWidgetsAndRunNoHandler) {
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();
    const std::string before = testsupport::readFile(iniPath());
    core->controls.startInTrayCheck.setChecked(true);
    EXPECT_TRUE(widget<QCheckBox>("startInTrayCheck")->isChecked());
    core->controls.scheduleCombo.setItemIndex(5);
    EXPECT_EQ(widget<QComboBox>("scheduleCombo")->currentIndex(), 5);
    core->controls.scheduleCombo.setItemIndex(9);
    EXPECT_EQ(widget<QComboBox>("scheduleCombo")->currentIndex(), -1) << "no item: no selection";
    viewtest::pump(50);
    EXPECT_EQ(testsupport::readFile(iniPath()), before);
    EXPECT_TRUE(shownNormal());
}

TEST_F(WindowTest, TheLogShowsNewLinesOnTopAndKeepsWhatTheUserTyped) {
    build();
    show();
    auto* memo = widget<QPlainTextEdit>("activityLog");
    memo->setPlainText(QStringLiteral("메모 하나\n메모 둘"));  // as typed by the user
    ASSERT_EQ(core->controls.activityLog.lines(), (std::vector<std::string>{"메모 하나", "메모 둘"}));

    core->controls.activityLog.insertFirst("24-01-15 14:30>백업시작");
    core->controls.activityLog.insertFirst("24-01-15 14:31>백업완료");
    EXPECT_EQ(memo->toPlainText(),
              QStringLiteral("24-01-15 14:31>백업완료\n24-01-15 14:30>백업시작\n메모 하나\n메모 둘"));

    memo->clear();
    EXPECT_TRUE(core->controls.activityLog.lines().empty());
}

} // namespace
