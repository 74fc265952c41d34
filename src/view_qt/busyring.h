#pragma once
// The busy indicator: twelve segments in a ring, no background and no border, each in the colour
// of its phase. While its model is enabled a timer advances it every kStepMs; disabled, it stands
// still.
#include <QTimer>
#include <QWidget>

#include "controls/controls.h"

namespace view_qt {

class BusyRing : public QWidget {
public:
    BusyRing(controls::BusyRing& model, QWidget* parent);
    bool animating() const { return timer_.isActive(); }
    // The colour of segment i (0 at the top, counted clockwise) as it is drawn now.
    QColor segmentColour(int i) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    controls::BusyRing& model_;
    QTimer timer_;
};

} // namespace view_qt
