#include "view_qt/qtshell.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

#include "platform/paths.h"
#include "view_qt/controlviews.h"

namespace view_qt {

namespace {

// A plain window rather than a dialog (which the system would take for a transient of the program,
// with no entry of its own). After the modality, whose setting makes it a dialog again.
void standAlone(QWidget& box) { box.setWindowFlags((box.windowFlags() & ~Qt::WindowType_Mask) | Qt::Window); }

} // namespace

// A box stands over the window while it is shown, else over the restore window while that one is.
// Hidden in the tray, the window can hold nothing up: the box is a window of its own then, with its
// own entry on the taskbar, so that it is not lost behind other programs.
QWidget* QtShell::boxOwner() const {
    for (QWidget* w : {window_.data(), restoreWindow_.data()})
        if (w && w->isVisible()) return w;
    return nullptr;
}

void QtShell::showMessage(const std::string& text, const std::string& title) {
    // Modal to the window only: the window takes no input while the box is open, but the tray
    // icon still answers a double-click, as the waiting messages are handled inside the box.
    QWidget* owner = boxOwner();
    QMessageBox box(QMessageBox::NoIcon, qs(title), qs(text), QMessageBox::Ok, owner);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (!owner) standAlone(box);
    // The hourglass of a service request must not hide the pointer over the box.
    const bool waiting = waiting_ > 0;
    if (waiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    box.exec();
    if (waiting) QApplication::restoreOverrideCursor();
}

void QtShell::showNotice(const std::string& text, const std::string& title, const std::string& kind) {
    const auto key = std::make_pair(kind, title);
    if (openNotices_.count(key) != 0) return;  // a failure of this kind still stands on screen
    // Not modal: the loop, and with it the clock, goes on while the box waits for its OK.
    QWidget* owner = boxOwner();
    auto* box = new QMessageBox(QMessageBox::NoIcon, qs(title), qs(text), QMessageBox::Ok, owner);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (!owner) standAlone(*box);
    openNotices_.insert(key);
    QObject::connect(box, &QObject::destroyed, [this, key] { openNotices_.erase(key); });
    box->show();
}

int QtShell::openNotices() const { return static_cast<int>(openNotices_.size()); }

void QtShell::processMessages() { QCoreApplication::processEvents(); }

void QtShell::post(std::function<void()> task) {
    // A queued call to the application object, which lives on the window's thread; Qt drops it
    // once the application has gone.
    if (auto* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void QtShell::bringToFront() {
    if (!window_) return;
    // Queued behind the window's own redrawing, so the window is on screen when it is raised.
    QMetaObject::invokeMethod(
        window_.data(),
        [w = window_] {
            if (!w || !w->isVisible()) return;
            w->raise();
            w->activateWindow();
        },
        Qt::QueuedConnection);
}

void QtShell::quit() { QCoreApplication::quit(); }

std::optional<std::string> QtShell::chooseFolder(const std::string& title, const std::string& start) {
    // Over the window while it is shown; on its own while the program sits in the tray.
    QWidget* parent = boxOwner();
    const QString folder = QFileDialog::getExistingDirectory(parent, qs(title), qs(start), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return std::nullopt;
    return folder.toStdString();
}

std::optional<std::string> QtShell::askText(const std::string& title, const std::string& prompt) {
    QWidget* owner = boxOwner();
    QInputDialog dialog(owner);
    dialog.setWindowTitle(qs(title));
    dialog.setLabelText(qs(prompt));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.resize(560, dialog.sizeHint().height());
    dialog.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    if (!owner) standAlone(dialog);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

bool QtShell::openDocument(const std::string& path) {
    // The desktop's opener for the file's kind (xdg-open on Linux); false when it has none.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(qs(platform::nativePath(path))));
}

void QtShell::waitCursor(bool on) {
    if (on) {
        ++waiting_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (waiting_ > 0) {
        --waiting_;
        QApplication::restoreOverrideCursor();
    }
}

} // namespace view_qt
