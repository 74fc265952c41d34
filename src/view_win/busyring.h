#pragma once
// The busy indicator's drawing: twelve segments in a ring, no background and no border (what lies
// under it shows through). The segment at the model's step is red, those behind it in the active
// colour, those ahead in the inactive one. The window steps the model on a timer while it is enabled.
#include "controls/controls.h"
#include "view_win/look.h"

namespace view_win {

inline constexpr unsigned long kRingActive = rgb(159, 159, 255);
inline constexpr unsigned long kRingInactive = rgb(192, 192, 192);
inline constexpr unsigned long kRingTransition = rgb(255, 0, 0);

// The colour of segment i (0 at the top, counted clockwise) at a step.
unsigned long ringSegmentColour(int i, int step);

// Draws the ring of `model` into its place on a device context (an HDC) of the window's client
// area. Needs GDI+ started.
void paintBusyRing(void* dc, const controls::BusyRing& model);

} // namespace view_win
