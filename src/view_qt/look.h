#pragma once
// The window's look: its font, colours and icons, made in code so no art file is needed.
#include <QColor>
#include <QFont>
#include <QIcon>

#include "controls/controls.h"

namespace view_qt {

// The family of the interface font: 나눔고딕 (Debian's fonts-nanum) when installed, else another
// font that has Korean, else Qt's default sans font (Korean text then shows only where the
// system's font fallback finds glyphs for it).
QString uiFamily();
// The interface font at a pixel height.
QFont uiFont(int pixels, bool bold = false);

// Qt's own texts in Korean (the folder picker's buttons and labels, the standard buttons), from
// Qt's translations (Debian's qt6-translations-l10n) when installed; false, and Qt's English, when
// they are not. Installed on the application for the rest of its life.
bool useKoreanQtTexts();

// The window's icon (256 and 64 px) and the tray's (48 px): a blue tile with a white database
// cylinder and a small clock.
QIcon programIcon();
QIcon trayIconImage();
// The tray's icon for a health state: the same tile, its badge telling the state (a green tick:
// good; a red cross: failed; an amber clock: stale). With nothing known yet, the plain icon.
QIcon trayIconImage(controls::HealthState state);

} // namespace view_qt
