// The busy indicator: steps only while its model is enabled, stands still while disabled, follows
// the model's visibility, with nothing drawn between the segments.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

// The segments' colours are every view's (view_cases_test.cpp); here, that nothing else is painted.
TEST_F(BusyRingTest, PaintsNoBackgroundAndNoBorder) {
    model.setVisible(true);
    QImage image(ring->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    ring->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(image.pixelColor(ring->width() - 1, ring->height() - 1).alpha(), 0);
    EXPECT_EQ(image.pixelColor(ring->width() / 2, ring->height() / 2).alpha(), 0);
    EXPECT_EQ(image.pixelColor(ring->width() / 2, 6).alpha(), 255) << "the top segment is painted";
}

} // namespace
