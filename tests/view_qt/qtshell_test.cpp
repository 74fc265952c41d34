// The Qt shell: the modal box with its text, title, one OK button and no icon, which returns when
// it is closed and handles waiting messages meanwhile; the hourglass pointer, nesting.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>

#include "qtapp.h"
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
