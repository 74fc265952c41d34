/*
 * Builds the lists of controls the views work through. The Tab order is filtered from all(), so a
 * control left out there is never reached by Tab either.
 */
#include "core/window_controls.h"

#include <algorithm>

std::vector<const controls::Control*> WindowControls::all() const {
    return {&scheduleLabel,   &databaseLabel, &driveLabel,  &driveHint,        &cloudHint,
            &hideLabel,       &closeLabel,    &profileCombo, &serverIpEdit,    &scheduleCombo,
            &backupNowButton, &driveCombo,    &saveButton,  &busyRing,         &startInTrayCheck,
            &quietHoursCheck, &activityLog,   &restoreButton};
}

std::vector<const controls::Control*> WindowControls::tabStops() const {
    std::vector<const controls::Control*> stops;
    for (const controls::Control* c : all())
        if (c->tabOrder >= 0) stops.push_back(c);
    // Stable, so controls with equal tabOrder keep their order in all().
    std::stable_sort(stops.begin(), stops.end(), [](const auto* a, const auto* b) { return a->tabOrder < b->tabOrder; });
    return stops;
}
