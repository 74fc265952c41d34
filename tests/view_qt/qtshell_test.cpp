// The Qt shell: the modal box with its text, title, one OK button and no icon, which returns when
// it is closed and handles waiting messages meanwhile; the hourglass pointer, nesting.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTimer>

#include "qtapp.h"
#include "view_qt/look.h"
#include "view_qt/qtshell.h"

namespace {

TEST(QtShell, MessageBoxIsModalWithTextTitleOneOkAndNoIconAndHandlesMessagesWhileOpen) {
    viewtest::app();
    QWidget window;
    window.show();
    view_qt::QtShell shell;
    shell.setWindow(&window);

    QString text, title;
    int buttons = -1;
    QMessageBox::Icon icon = QMessageBox::Critical;
    bool timerRan = false;
    QTimer::singleShot(10, [&] { timerRan = true; });  // a message waiting when the box opens
    QTimer::singleShot(200, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        text = box->text();
        title = box->windowTitle();
        buttons = static_cast<int>(box->buttons().size());
        icon = box->icon();
        box->button(QMessageBox::Ok)->click();
    });
    shell.showMessage("백업 진행 중입니다.", "데이터 백업");
    EXPECT_EQ(text, QStringLiteral("백업 진행 중입니다."));
    EXPECT_EQ(title, QStringLiteral("데이터 백업"));
    EXPECT_EQ(buttons, 1);
    EXPECT_EQ(icon, QMessageBox::NoIcon);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Hidden in the tray, the window owns no box: a box and a notice stand on their own then, as windows
// with their own entry on the taskbar (a box of a hidden window has none, and is lost behind other
// programs); the box is modal still.
TEST(QtShell, WhileTheWindowIsHiddenABoxStandsOnItsOwn) {
    viewtest::app();
    QWidget window;  // never shown: in the tray
    view_qt::QtShell shell;
    shell.setWindow(&window);

    QWidget* parent = &window;
    Qt::WindowType type = Qt::Dialog;
    bool modal = false;
    QTimer::singleShot(200, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        parent = box->parentWidget();
        type = box->windowType();
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
    shell.showMessage("실패", "압축실패");
    EXPECT_EQ(parent, nullptr);
    EXPECT_EQ(type, Qt::Window);
    EXPECT_TRUE(modal);

    shell.showNotice("실패", "압축실패");
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty());
    QMessageBox* notice = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) notice = b;
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->windowType(), Qt::Window);
    notice->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell.openNotices(), 0);
}

// A notice does not wait for its OK, and the same failure does not stack while its box stands.
TEST(QtShell, NoticeReturnsAtOnceAndTheSameTextIsNotStacked) {
    viewtest::app();
    QWidget window;
    window.show();
    view_qt::QtShell shell;
    shell.setWindow(&window);

    shell.showNotice("실패 하나", "압축실패");
    shell.showNotice("실패 하나", "압축실패");
    shell.showNotice("실패 둘", "압축실패");
    EXPECT_EQ(shell.openNotices(), 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    QList<QMessageBox*> boxes = window.findChildren<QMessageBox*>();
    ASSERT_EQ(boxes.size(), 2);
    for (QMessageBox* box : boxes) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("압축실패"));
        EXPECT_EQ(box->buttons().size(), 1);
    }
    // Once the user has closed the first, the same failure shows again.
    boxes.front()->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell.openNotices(), 1);
    shell.showNotice("실패 하나", "압축실패");
    shell.showNotice("실패 둘", "압축실패");
    EXPECT_EQ(shell.openNotices(), 2);
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(shell.openNotices(), 0);

    // Failures of one kind (a night of runs on a missing drive, each naming its own files) stand
    // in one box, the first; another kind gets its own.
    for (const char* stamp : {"2401150000", "2401150030", "2401150100"}) {
        const std::string text = std::string("d:\\VORUN_BACKUP\\") + stamp + " vorundb.fbk: 경로를 찾을 수 없습니다";
        shell.showNotice(text, "압축실패", noticeKind(text));
    }
    shell.showNotice("서버에 연결할 수 없습니다", "압축실패", noticeKind("서버에 연결할 수 없습니다"));
    EXPECT_EQ(shell.openNotices(), 2);
    QStringList texts;
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) texts << box->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("d:\\VORUN_BACKUP\\2401150000 vorundb.fbk: 경로를 찾을 수 없습니다"))) << texts.join(u'|').toStdString();
    for (QMessageBox* box : window.findChildren<QMessageBox*>()) box->button(QMessageBox::Ok)->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// What another thread posts runs on the window's thread, in order, when its loop takes messages.
TEST(QtShell, PostedTasksRunOnTheWindowsThreadInOrder) {
    viewtest::app();
    view_qt::QtShell shell;
    const auto windowThread = std::this_thread::get_id();
    std::vector<int> ran;
    bool onWindowThread = true;
    std::thread other([&] {
        for (int i = 0; i < 50; ++i)
            shell.post([&, i] {
                ran.push_back(i);
                onWindowThread = onWindowThread && std::this_thread::get_id() == windowThread;
            });
    });
    other.join();
    EXPECT_TRUE(ran.empty()) << "not before the loop takes its messages";
    ASSERT_TRUE(viewtest::waitFor([&] { return ran.size() == 50; }));
    EXPECT_TRUE(onWindowThread);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
}

TEST(QtShell, HourglassWhileARequestRunsAndNestedCallsUnwind) {
    viewtest::app();
    view_qt::QtShell shell;
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    shell.waitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    shell.waitCursor(true);
    shell.waitCursor(false);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    shell.waitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    shell.waitCursor(false);  // one too many: no harm
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST(QtShell, ProcessMessagesHandlesWhatWaits) {
    viewtest::app();
    view_qt::QtShell shell;
    bool ran = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    shell.processMessages();
    EXPECT_TRUE(ran);
}

} // namespace

// The folder picker and the standard buttons speak Korean, as the rest of the window does.
TEST(QtShell, QtsOwnTextsAreKorean) {
    viewtest::app();
    if (!QFileInfo::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + QStringLiteral("/qtbase_ko.qm")))
        GTEST_SKIP() << "Qt's Korean translations are not installed (qt6-translations-l10n)";
    ASSERT_TRUE(view_qt::useKoreanQtTexts());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("취소"));
    EXPECT_TRUE(view_qt::useKoreanQtTexts());  // once is enough: the second call finds it in place
}
