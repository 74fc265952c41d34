#pragma once
// The user's two choices, as list indexes: the stored settings keep them (FD and BR).

// Indexes of the database list.
enum class Profile { DeliveryAgency = 0, Store = 1 };

// Indexes of the schedule list.
enum class ScheduleItem { None = 0, Every30Minutes, EveryHour, Every2Hours, Every3Hours, Every4Hours };

// The catch-up run after a start (CU): its delay when s.ini names none, and the longest it may name.
inline constexpr int kCatchUpDelayMinutes = 5;
inline constexpr int kCatchUpLongestDelayMinutes = 10;

// The tray icon's menu: the second destination as it stands (information only), the picker for
// it, and turning it off; then the reports to a monitoring service: the address as it stands
// (information only), setting it, turning it off, and the test; then the restore window and the
// guide. kTrayMenuSeparator is a line
// between the groups.
enum TrayMenuId : int {
    kTrayMenuSeparator = 0,
    kTrayMenuSecondDestination = 1,
    kTrayMenuChooseSecond = 2,
    kTrayMenuTurnOffSecond = 3,
    kTrayMenuReport = 4,
    kTrayMenuSetReport = 5,
    kTrayMenuTurnOffReport = 6,
    kTrayMenuTestReport = 7,
    kTrayMenuRestorePoints = 8,
    kTrayMenuGuide = 9,
};
