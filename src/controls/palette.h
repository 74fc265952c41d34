#pragma once
// The window's colours, once for every view: the title strip with its bevel, the busy ring's
// phases, and the badge the tray icon wears for each health state. Plain RGB values; each view
// turns them into its toolkit's colour.
#include <cstdint>

#include "controls/controls.h"

namespace controls {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

namespace palette {

inline constexpr Rgb kWhite{255, 255, 255};
// The title strip, and its raised bevel: the colour lighter and darker by half.
inline constexpr Rgb kTitleStrip{33, 103, 188};
inline constexpr Rgb kTitleStripLight{72, 155, 255};
inline constexpr Rgb kTitleStripDark{22, 69, 125};

constexpr Rgb ringColour(BusyRing::Phase phase) {
    switch (phase) {
    case BusyRing::Phase::Current: return {255, 0, 0};
    case BusyRing::Phase::Behind: return {159, 159, 255};
    case BusyRing::Phase::Ahead: break;
    }
    return {192, 192, 192};
}

// The badge at the lower right of the program's tile: a small white clock on the plain icon; a
// health state draws it larger, in its colour, with its sign in white, so it reads at a tray's size.
struct Badge {
    enum class Sign { Clock, Tick, Cross };
    Rgb fill;
    Sign sign = Sign::Clock;
    bool large = false;
    friend bool operator==(const Badge&, const Badge&) = default;
};

inline constexpr Badge kPlainBadge{kWhite, Badge::Sign::Clock, false};

constexpr Badge badgeFor(HealthState state) {
    switch (state) {
    case HealthState::Good: return {{46, 160, 67}, Badge::Sign::Tick, true};
    case HealthState::Failed: return {{214, 40, 40}, Badge::Sign::Cross, true};
    case HealthState::Stale: return {{235, 150, 0}, Badge::Sign::Clock, true};
    case HealthState::None: break;
    }
    return kPlainBadge;
}

} // namespace palette

} // namespace controls
