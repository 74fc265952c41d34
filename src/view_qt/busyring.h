#pragma once
// The busy indicator: twelve segments in a ring, no background and no border. While its model
// is enabled a timer advances it every Interval ms; the segment at the model's step is red, those
// behind it in the active colour, those ahead in the inactive one. Disabled, it stands still.
#include <QTimer>
#include <QWidget>

#include "controls/controls.h"

namespace view_qt {

class BusyRing : public QWidget {
public:
    static inline const QColor Active{159, 159, 255};
    static inline const QColor Inactive{192, 192, 192};
    static inline const QColor Transition{255, 0, 0};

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
