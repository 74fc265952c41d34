#pragma once
// The busy indicator's drawing: twelve segments in a ring, no background and no border (what lies
// under it shows through), each in the colour of its phase. The window steps the model on a timer
// while it is enabled.
#include "controls/controls.h"
#include "view_win/handles.h"
#include "view_win/look.h"

namespace view_win {

// Draws the ring of `model` into its place on a device context of the window's client area.
// Needs GDI+ started.
void paintBusyRing(Hdc dc, const controls::BusyRing& model, const Scale& scale = {});

} // namespace view_win
