// The window as the user first sees it: how each kind of widget looks, the title strip, the frame,
// the font, the place at the first show and the focus.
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

// Places, captions, states and the tab order are the models' (view_cases_test.cpp); here, how Qt
// draws each kind: the interface font, centred labels, lists that cannot be edited, the log's
// scroll bars and wrapping, the ring over what lies beneath, and the title strip out of the tab walk.
TEST_F(WindowTest, EveryWidgetInTheInterfaceFontAndItsKindsLook) {
    drives.addDrive('d');
    build();
    for (const controls::Control* m : core->controls.all()) {
        SCOPED_TRACE(m->name);
        // Widgets are looked up by the model's name. ASSERT_NE ends the whole test at the first
        // model without a widget, because the lines below dereference the pointer.
        QWidget* w = widget(m->name);
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->font().family(), view_qt::uiFamily());
        // qobject_cast gives null for a widget of another class, so each widget meets only the
        // checks of its own kind.
        if (auto* l = qobject_cast<QLabel*>(w)) {
            EXPECT_EQ(l->alignment(), Qt::AlignCenter);
            EXPECT_FALSE(l->wordWrap());
            // The two title labels are told apart by the address of their models. They take 19
            // pixels; every other control, body labels included, takes 13.
            const bool title = m == &core->controls.hideLabel || m == &core->controls.closeLabel;
            EXPECT_EQ(w->font().pixelSize(), title ? 19 : 13);
        } else {
            EXPECT_EQ(w->font().pixelSize(), 13);
        }
        if (auto* c = qobject_cast<QComboBox*>(w)) {
            EXPECT_FALSE(c->isEditable());
        }
        if (auto* c = qobject_cast<QCheckBox*>(w)) {
            EXPECT_FALSE(c->isChecked());
        }
        if (auto* memo = qobject_cast<QPlainTextEdit*>(w)) {
            EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap);
            EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
            EXPECT_FALSE(memo->isReadOnly());
        }
    }
    EXPECT_EQ(widget<QComboBox>("profileCombo")->currentIndex(), 0);
    EXPECT_EQ(widget<QComboBox>("scheduleCombo")->currentIndex(), 0);
    EXPECT_EQ(widget<QComboBox>("driveCombo")->currentIndex(), -1) << "the test's current folder is on no drive";
    EXPECT_FALSE(widget("busyRing")->autoFillBackground());
    // A name that no widget carries yields null here, which is how the absence is tested.
    EXPECT_EQ(widget("clock"), nullptr) << "the clock is never shown";
    EXPECT_EQ(widget("titleStrip")->focusPolicy(), Qt::NoFocus);
}

TEST_F(WindowTest, FramelessFixedWindowWithTitleStripAndItsTwoLabels) {
    build();
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window->size(), QSize(460, 449));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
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

    // "_" and "X" sit in the strip, in bold white.
    for (const controls::Label* model : core->controls.titleLabels()) {
        SCOPED_TRACE(model->name);
        auto* label = widget<QLabel>(model->name);
        ASSERT_NE(label, nullptr);
        // Being a child of the strip, a label has its position counted from the strip's corner and
        // moves with it.
        EXPECT_EQ(label->parentWidget(), panel);
        EXPECT_EQ(label->font().pixelSize(), 19);
        EXPECT_TRUE(label->font().bold());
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
    // One pixel of tolerance covers integer halving. With 449 rows in a 1080-row work area, 631
    // are left over: a top of 315 puts the centre at 539 and a top of 316 at 540, against 539 for
    // the area.
    EXPECT_LE(std::abs(window->geometry().center().x() - work.center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - work.center().y()), 1);
    EXPECT_EQ(window->focusWidget(), widget("scheduleCombo"));
    EXPECT_TRUE(widget<QPlainTextEdit>("activityLog")->toPlainText().isEmpty());
    EXPECT_TRUE(widget("serverIpEdit")->isHidden());
    EXPECT_TRUE(widget<QLineEdit>("serverIpEdit")->text().isEmpty());

    // A window moved by the system keeps its place when it comes back from the tray.
    window->move(window->pos() + QPoint(13, 7));
    // The position is read back after the move, so the later comparison holds even if the platform
    // adjusted the request. The offset of 13 and 7 exceeds the centring tolerance, so centring
    // again on return would be noticed.
    const QPoint moved = window->pos();
    core->onHideClicked();
    // The window must really have reached the tray before it is called back; otherwise an
    // unchanged position would prove nothing.
    ASSERT_TRUE(viewtest::waitFor([&] { return hiddenToTray(); }));
    core->onTrayDoubleClicked();
    ASSERT_TRUE(viewtest::waitFor([&] { return shownNormal(); }));
    EXPECT_EQ(window->pos(), moved);
}

TEST_F(WindowTest, SettingsLoadedAtFirstShowAreDrawnWithoutRunningHandlers) {
    drives.addDrive('d');
    // Each value differs from the state without settings, so each widget has to change: FD=1 and
    // BR=3 become list rows 1 and 3, BD=d becomes the entry "d:", and AT and TD tick the two
    // boxes.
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
    // Everything starts at the first row or unticked, so each check below sees a real change.
    // Drive c takes row 0 and the added d row 1.
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();

    auto* database = widget<QComboBox>("profileCombo");
    // setCurrentIndex does not emit activated, which Qt keeps for the user's choice, so the test
    // emits it by hand. The row is set first, so that a handler reading the widget finds the new
    // one.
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

    // click() toggles the box and emits clicked as a mouse press would; setChecked would leave
    // clicked out.
    widget<QCheckBox>("quietHoursCheck")->click();
    EXPECT_TRUE(core->controls.quietHoursCheck.checked());

    // The save button stores what the user chose.
    widget<QPushButton>("saveButton")->click();
    const std::string saved = testsupport::readFile(iniPath());
    EXPECT_NE(saved.find("FD=1"), std::string::npos) << saved;
    EXPECT_NE(saved.find("BR=2"), std::string::npos) << saved;
    // The drive is stored as its letter, while the lists are stored as row numbers.
    EXPECT_NE(saved.find("BD=d"), std::string::npos) << saved;
    EXPECT_NE(saved.find("TD=1"), std::string::npos) << saved;

    // Ticked by the user: written at once, and the window goes to the tray.
    widget<QCheckBox>("startInTrayCheck")->click();
    // This box comes last because ticking it hides the window that the earlier steps work on.
    EXPECT_TRUE(core->controls.startInTrayCheck.checked());
    EXPECT_NE(testsupport::readFile(iniPath()).find("AT=1"), std::string::npos);
    EXPECT_TRUE(viewtest::waitFor([&] { return hiddenToTray(); }));
}

TEST_F(WindowTest, ModelChangesRedrawTheWidgetsAndRunNoHandler) {
    build("[ON]\r\nFD=0\r\nBR=0\r\nBD=c\r\nAT=0\r\nTD=0\r\n");
    show();
    // The file is read after show(), so only what the model changes below might write can make a
    // difference.
    const std::string before = testsupport::readFile(iniPath());
    // The same tick made by a user writes AT=1 and sends the window to the tray. Set through the
    // model it must do neither, which the file and shownNormal() confirm at the end.
    core->controls.startInTrayCheck.setChecked(true);
    EXPECT_TRUE(widget<QCheckBox>("startInTrayCheck")->isChecked());
    core->controls.scheduleCombo.setItemIndex(5);
    EXPECT_EQ(widget<QComboBox>("scheduleCombo")->currentIndex(), 5);
    // Row 5 was selected just before, so the widget has to drop its selection and not merely keep
    // the old one.
    core->controls.scheduleCombo.setItemIndex(9);
    EXPECT_EQ(widget<QComboBox>("scheduleCombo")->currentIndex(), -1) << "no item: no selection";
    // Queued work gets 50 ms to run first, or a late write or hide would escape the two checks
    // below.
    viewtest::pump(50);
    EXPECT_EQ(testsupport::readFile(iniPath()), before);
    EXPECT_TRUE(shownNormal());
}

TEST_F(WindowTest, TheLogShowsNewLinesOnTopAndKeepsWhatTheUserTyped) {
    build();
    show();
    auto* memo = widget<QPlainTextEdit>("activityLog");
    // Unlike activated, textChanged is also emitted for text set by code, so no signal has to be
    // sent by hand.
    memo->setPlainText(QStringLiteral("메모 하나\n메모 둘"));  // as typed by the user
    ASSERT_EQ(core->controls.activityLog.lines(), (std::vector<std::string>{"메모 하나", "메모 둘"}));

    // Each insertion goes above the previous one, so the 14:31 line ends up over the 14:30 line,
    // with the typed lines beneath both.
    core->controls.activityLog.insertFirst("24-01-15 14:30>백업시작");
    core->controls.activityLog.insertFirst("24-01-15 14:31>백업완료");
    EXPECT_EQ(memo->toPlainText(),
              QStringLiteral("24-01-15 14:31>백업완료\n24-01-15 14:30>백업시작\n메모 하나\n메모 둘"));

    memo->clear();
    // An emptied log counts as no lines at all, not as one empty line.
    EXPECT_TRUE(core->controls.activityLog.lines().empty());
}

} // namespace
