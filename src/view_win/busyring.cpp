/*
 * Draws a ring of round-ended spokes with GDI+, coloured by the model's phases, with its measures
 * taken from the shorter side of the scaled place so that it stays round and centred in an oblong
 * one.
 */
#include "view_win/busyring.h"

#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace view_win {

void paintBusyRing(Hdc dc, const controls::BusyRing& model, const Scale& scale) {
    const controls::Geometry geo = scale.of(model.geometry);
    Gdiplus::Graphics g(dc);
    g.SetSmoothingMode(Gdiplus::SmoothingModeAntiAlias);
    g.SetPixelOffsetMode(Gdiplus::PixelOffsetModeHalf);
    const float side = static_cast<float>(std::min(geo.width, geo.height));
    const float cx = static_cast<float>(geo.left) + static_cast<float>(geo.width) / 2.0f;
    const float cy = static_cast<float>(geo.top) + static_cast<float>(geo.height) / 2.0f;
    // With a side of 100, outer is 50 - 8 = 42, inner 23.1 and the pen 11 wide. The round cap adds
    // 5.5, so a spoke ends at 47.5, within the half side of 50.
    const float outer = side / 2.0f - side * 0.08f;
    const float inner = outer * 0.55f;
    const float thickness = side * 0.11f;
    for (int i = 0; i < controls::BusyRing::kSegments; ++i) {
        const double a = i * 2.0 * std::numbers::pi / controls::BusyRing::kSegments;
        const float dx = static_cast<float>(std::sin(a)), dy = static_cast<float>(-std::cos(a));  // clockwise from the top
        const controls::Rgb c = controls::palette::ringColour(model.phase(i));
        Gdiplus::Pen pen(Gdiplus::Color(255, c.r, c.g, c.b), thickness);
        pen.SetStartCap(Gdiplus::LineCapRound);
        pen.SetEndCap(Gdiplus::LineCapRound);
        g.DrawLine(&pen, cx + dx * inner, cy + dy * inner, cx + dx * outer, cy + dy * outer);
    }
}

} // namespace view_win
