// The busy indicator: steps only while its model is enabled, stands still while disabled, follows
// the model's visibility, and paints red at the step, the active colour behind and the inactive
// colour ahead, with nothing drawn between the segments.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtMath>

#include "qtapp.h"
#include "view_qt/busyring.h"

namespace {

class BusyRingTest : public ::testing::Test {
protected:
    QApplication& qt = viewtest::app();  // before any widget
    controls::BusyRing model{"busyRing", {190, 228, 60, 60}};
    QWidget window;
    view_qt::BusyRing* ring = new view_qt::BusyRing(model, &window);
};

TEST_F(BusyRingTest, TakesItsPlaceHiddenAndStill) {
    EXPECT_EQ(ring->objectName(), QStringLiteral("busyRing"));
    EXPECT_EQ(ring->geometry(), QRect(190, 228, 60, 60));
    EXPECT_TRUE(ring->isHidden());
    EXPECT_FALSE(ring->animating());
    EXPECT_FALSE(ring->autoFillBackground());
}

TEST_F(BusyRingTest, StepsEveryIntervalOnlyWhileEnabled) {
    model.setVisible(true);
    EXPECT_FALSE(ring->isHidden());
    viewtest::pump(350);
    EXPECT_EQ(model.step(), 0) << "disabled: stands still";

    model.setEnabled(true);
    EXPECT_TRUE(ring->animating());
    ASSERT_TRUE(viewtest::waitFor([&] { return model.step() >= 3; }, 2000));

    model.setEnabled(false);
    EXPECT_FALSE(ring->animating());
    const int stopped = model.step();
    viewtest::pump(350);
    EXPECT_EQ(model.step(), stopped);

    model.setVisible(false);
    EXPECT_TRUE(ring->isHidden());
}

TEST_F(BusyRingTest, PaintsTheStepRedTheSegmentsBehindActiveAndThoseAheadInactive) {
    model.setVisible(true);
    model.setEnabled(true);
    ASSERT_TRUE(viewtest::waitFor([&] { return model.step() == 4; }, 3000));
    model.setEnabled(false);

    QImage image(ring->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ring->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    // The middle of segment i, counted clockwise from the top.
    auto at = [&](int i) {
        const qreal a = qDegreesToRadians(i * 30.0);
        const qreal r = 0.5 * (ring->width() / 2.0 - ring->width() * 0.08) * (1 + 0.55);
        return image.pixelColor(qRound(ring->width() / 2.0 + r * qSin(a)), qRound(ring->height() / 2.0 - r * qCos(a)));
    };
    for (int i = 0; i < controls::BusyRing::kSegments; ++i) {
        const QColor want = i < 4 ? view_qt::BusyRing::Active : i == 4 ? view_qt::BusyRing::Transition : view_qt::BusyRing::Inactive;
        EXPECT_EQ(at(i).rgb(), want.rgb()) << "segment " << i;
        EXPECT_EQ(at(i).alpha(), 255) << "segment " << i;
    }
    // No background and no border: the corners and the centre stay transparent.
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(ring->width() - 1, ring->height() - 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(ring->width() / 2, ring->height() / 2).alpha(), 0);
}

} // namespace
