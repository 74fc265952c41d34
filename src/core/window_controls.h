#pragma once
// The window's controls as models, at their design places (96 dpi) and with their captions. The
// application's handlers read and write them; each view draws them and hands the user's input back.
#include <iterator>
#include <string>
#include <vector>

#include "core/choices.h"
#include "core/texts.h"
#include "controls/controls.h"


// The restore window's controls (its own top-level window, opened from the tray icon's menu): the
// restore points, where a restore lands, the stage and progress of one under way, and its commands.
struct RestorePointsControls {
    static constexpr int kClientWidth = 480;
    static constexpr int kClientHeight = 372;
    controls::Window window{std::string(texts::kRestorePointsCaption)};
    controls::Label heading{"pointsHeading", {12, 10, 456, 20}, std::string(texts::kRestorePointsHeading)};
    controls::ListBox pointsList{"pointsList", {12, 34, 456, 196}, 0};
    controls::Text whereText{"whereText", {12, 236, 456, 20}};
    controls::Text stageText{"stageText", {12, 258, 456, 48}};
    controls::ProgressBar progress{"pointProgress", {12, 308, 456, 16}};
    controls::Button restoreButton{"pointRestoreButton", {12, 334, 90, 27}, 1, std::string(texts::kPointRestoreButton)};
    controls::Button swapButton{"swapButton", {108, 334, 90, 27}, 2, std::string(texts::kSwapButton)};
    controls::Button cancelButton{"pointCancelButton", {204, 334, 90, 27}, 3, std::string(texts::kCancelButton)};
    controls::Button closeButton{"pointsCloseButton", {378, 334, 90, 27}, 4, std::string(texts::kCloseButton)};

    // The controls the window draws, and those the Tab key walks, in its order.
    std::vector<const controls::Control*> all() const {
        return {&heading, &pointsList, &whereText, &stageText, &progress, &restoreButton, &swapButton, &cancelButton, &closeButton};
    }
    std::vector<const controls::Control*> tabStops() const {
        return {&pointsList, &restoreButton, &swapButton, &cancelButton, &closeButton};
    }
};

struct WindowControls {
    controls::Window window{std::string(texts::kWindowCaption)};
    controls::Label scheduleLabel{"scheduleLabel", {40, 152, 80, 22}, std::string(texts::kScheduleLabel)};
    controls::Label databaseLabel{"databaseLabel", {40, 104, 80, 22}, std::string(texts::kDatabaseLabel)};
    controls::Label driveLabel{"driveLabel", {40, 200, 80, 22}, std::string(texts::kDriveLabel)};
    controls::Label driveHint{"driveHint", {40, 228, 377, 22}, std::string(texts::kDriveHint)};
    controls::Label cloudHint{"cloudHint", {40, 256, 377, 22}, std::string(texts::kCloudHint)};
    controls::Label hideLabel{"hideLabel", {391, 1, 34, 34}, std::string(texts::kHide)};
    controls::Label closeLabel{"closeLabel", {425, 1, 34, 34}, std::string(texts::kClose)};
    controls::ComboBox profileCombo{"profileCombo", {130, 104, 135, 23}, 2,
                                    {std::string(texts::kProfileDelivery), std::string(texts::kProfileStore)}};
    // Never shown; holds the stored address. Its design text is replaced at the first show.
    controls::Edit serverIpEdit{"serverIpEdit", {280, 104, 137, 23}, 3, "txt_serverip"};
    controls::ComboBox scheduleCombo{"scheduleCombo", {130, 151, 135, 23}, 0, {std::begin(texts::kScheduleItems), std::end(texts::kScheduleItems)}};
    controls::Button backupNowButton{"backupNowButton", {280, 150, 75, 25}, 1, std::string(texts::kBackupNow)};
    controls::DriveComboBox driveCombo{"driveCombo", {130, 201, 135, 21}, 4};
    controls::Button saveButton{"saveButton", {280, 199, 75, 25}, 5, std::string(texts::kSave)};
    controls::BusyRing busyRing{"busyRing", {190, 228, 60, 60}};
    controls::CheckBox startInTrayCheck{"startInTrayCheck", {208, 47, 209, 17}, 7, std::string(texts::kStartInTray)};
    controls::CheckBox quietHoursCheck{"quietHoursCheck", {208, 70, 209, 17}, 9, std::string(texts::kQuietHours)};
    // Its design text is emptied at the first show.
    controls::ActivityLog activityLog{"activityLog", {24, 304, 409, 97}, 8, "Memo1"};
    controls::Button restoreButton{"restoreButton", {24, 407, 75, 25}, 10, std::string(texts::kRestore)};
    // Also what the backups' health shows: the badge, the tool tip and the failure balloons.
    controls::TrayIcon trayIcon{std::string(texts::kTrayHint), std::string(texts::kBalloonTitle),
                                std::string(texts::kBalloonText), std::string(texts::kFailureBalloonTitle)};
    // Hides the window to the tray a second after a start in the tray.
    controls::Timer startInTrayTimer;
    // The restore window, hidden until the tray icon's menu opens it.
    RestorePointsControls restorePoints;
    controls::Clock clock;

    bool storeProfileChosen() const { return profileCombo.itemIndex() == static_cast<int>(Profile::Store); }
    ScheduleItem scheduleItem() const { return static_cast<ScheduleItem>(scheduleCombo.itemIndex()); }

    // The two labels in the title strip, and the labels on the window.
    std::vector<const controls::Label*> titleLabels() const { return {&hideLabel, &closeLabel}; }
    std::vector<const controls::Label*> bodyLabels() const {
        return {&scheduleLabel, &databaseLabel, &driveLabel, &driveHint, &cloudHint};
    }
    // Every control the window draws, the busy ring included.
    std::vector<const controls::Control*> all() const;
    // The controls the Tab key walks, in its order.
    std::vector<const controls::Control*> tabStops() const;
};
