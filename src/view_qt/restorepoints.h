#pragma once
// The restore window: a window of its own (the tray icon's menu opens it, often while the main
// window sits in the tray), a thin view over its control models like the main window.
#include <QWidget>

#include "core/window_controls.h"

class QCloseEvent;
class QKeyEvent;
class QListWidget;
class QProgressBar;

namespace view_qt {

class RestorePointsWindow : public QWidget {
public:
    explicit RestorePointsWindow(RestorePointsControls& controls);
    ~RestorePointsWindow() override;

    // Opened again while it stands behind other windows: its model does not change, yet the user
    // asked for it. In front once the loop next runs, if the model is shown.
    void bringToFront() { followWindow(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    QListWidget* listView(controls::ListBox& model);
    QWidget* textView(controls::Text& model);
    QProgressBar* progressView(controls::ProgressBar& model);
    void followWindow();  // draws the window's state on the next pass of the loop
    void applyWindow();

    RestorePointsControls& controls_;
    bool followPending_ = false;
    bool shownOnce_ = false;
    bool applying_ = false;
    bool ending_ = false;
};

} // namespace view_qt
