// The tray icon's menu and what it sets: the second destination's picker, and the reports of the
// runs to a monitoring service (their address, turning them off, the test); what each report says.
#include <optional>
#include <string>

#include "app/app.h"
#include "app/program.h"
#include "core/second_destination.h"
#include "core/texts.h"
#include "platform/paths.h"
#include "report/report.h"

// Builds the tray menu from the current settings and sends the outcome of runs, trials and tests
// to the reporter. The menu is a snapshot, so whatever changes a setting it shows has to build it
// again. A new or cleared report address is stored first and then read back through
// takeReportAddress, which also refreshes the menu. Runs and trials are reported only while the
// reporter is active, and their failure texts are made with the list from keptOutOfReports.
void App::showTrayMenu() {
    const std::string folder = second_destination::folderFor(state_.secondDestination);
    const bool reporting = reporter_.active();
    // The last field says whether a row can be chosen: rows that only show a value are off, and
    // turning off or testing is offered only when there is something to turn off or test.
    controls.trayIcon.setMenu({
        {kTrayMenuSecondDestination,
         std::string(texts::kMenuSecondDestination) + (folder.empty() ? std::string(texts::kMenuSecondNone) : folder), false},
        {kTrayMenuChooseSecond, std::string(texts::kMenuChooseSecond), true},
        {kTrayMenuTurnOffSecond, std::string(texts::kMenuTurnOffSecond), !folder.empty()},
        {kTrayMenuSeparator, {}, false},
        {kTrayMenuReport,
         std::string(texts::kMenuReport) + (reporting ? reporter_.shownAddress() : std::string(texts::kMenuSecondNone)), false},
        {kTrayMenuSetReport, std::string(texts::kMenuSetReport), true},
        {kTrayMenuTurnOffReport, std::string(texts::kMenuTurnOffReport), reporting},
        {kTrayMenuTestReport, std::string(texts::kMenuTestReport), reporting},
        {kTrayMenuSeparator, {}, false},
        {kTrayMenuRestorePoints, std::string(texts::kMenuRestorePoints), true},
        {kTrayMenuGuide, std::string(texts::kMenuGuide), true},
    });
    health_.show();
}

void App::takeReportAddress() {
    reporter_.setAddress(program::reportAddress(installation_.exeFolder));
    // The last report's line was of the address before.
    health_.reportEnded(std::nullopt);
    showTrayMenu();
}

void App::onSetReportAddress() {
    const std::string title(texts::kReportTitle);
    const auto typed = shell_.askText(title, std::string(texts::kReportPrompt));
    // A closed box and a blank entry both leave the address as it is; clearing it is left to
    // onTurnOffReports.
    if (!typed || typed->find_first_not_of(" \t\r\n") == std::string::npos) return;
    const auto address = report::parseAddress(*typed);
    if (!address) {
        shell_.showMessage(std::string(texts::kReportAddressRefused), title);
        return;
    }
    // Stored before it is used: if the write fails, the reporter keeps the address it had.
    if (!program::storeReportAddress(installation_.exeFolder, address->url)) {
        shell_.showMessage(std::string(texts::kReportAddressNotStored), title);
        return;
    }
    takeReportAddress();
}

void App::onTurnOffReports() {
    if (!program::clearReportAddress(installation_.exeFolder)) {
        shell_.showMessage(std::string(texts::kReportAddressNotStored), std::string(texts::kReportTitle));
        return;
    }
    takeReportAddress();
}

void App::onTestReport() {
    // The answer comes back on the window's thread; nothing waits for it meanwhile.
    reporter_.test([this](const report::Delivery& d) {
        // Trouble while noting the result must not keep the user from seeing the answer, so it is
        // swallowed before the message is shown.
        try {
            health_.reportEnded(health::Health::Report{clock_.now(), d.delivered, d.reason});
        } catch (...) {
        }
        shell_.showMessage(d.delivered ? std::string(texts::kReportTestArrived) + reporter_.shownAddress()
                                       : std::string(texts::kReportTestFailed) + d.reason,
                           std::string(texts::kReportTitle));
    });
}

// Gathers the folders, the database path and the server addresses that are handed to failureText
// along with the reason. Entries may be empty, for instance when there is no second destination.
std::vector<std::string> App::keptOutOfReports() const {
    std::vector<std::string> places = {state_.databaseFolder + state_.databaseFile, state_.databaseFolder,
                                       installation_.exeFolder, second_destination::folderFor(state_.secondDestination)};
    // The count is fixed before the loop because the loop appends to the same vector: four places
    // give at most four native forms, and those are not converted again. Indexing also stays valid
    // when the vector reallocates.
    const std::size_t programForms = places.size();
    for (std::size_t i = 0; i < programForms; ++i)
        if (!places[i].empty()) places.push_back(platform::nativePath(places[i]));
    // The addresses the server was reached at: the settings' and the one a run uses.
    places.push_back(state_.serverIp);
    places.push_back(controls.serverIpEdit.text());
    return places;
}

void App::reportRun(const RunOutcome& outcome) {
    if (!reporter_.active()) return;
    if (!outcome.succeeded) {
        reporter_.runEnded(false, report::failureText(outcome.reason, keptOutOfReports()));
        return;
    }
    // Only the part after the last separator is reported, so the folder stays out:
    // "D:\backup\a.zip" becomes "a.zip".
    const std::size_t slash = outcome.archive.find_last_of("\\/");
    const std::string name = slash == std::string::npos ? outcome.archive : outcome.archive.substr(slash + 1);
    // Three cases: no value when the run made no second copy, otherwise true or false for how the
    // copy went.
    const std::optional<bool> copied = outcome.secondCopy ? std::optional<bool>(outcome.secondCopy->copied) : std::nullopt;
    reporter_.runEnded(true, report::goodRunText(name, outcome.archiveSize, outcome.took.count(), copied));
}

// noexcept, so building the text has to stay inside the try: an exception that got out would end
// the program.
void App::onTrialResult(const health::TrialResult& result) noexcept {
    try {
        if (!reporter_.active()) return;
        const std::size_t slash = result.archive.find_last_of("\\/");
        const std::string name = slash == std::string::npos ? result.archive : result.archive.substr(slash + 1);
        if (result.passed)
            reporter_.trialEnded(true, std::string(texts::kReportTrialPassed) + name);
        else
            reporter_.trialEnded(false, std::string(texts::kReportTrialFailed) +
                                            report::failureText(result.reason, keptOutOfReports()));
    } catch (...) {
        // A report never costs the trial's own ending.
    }
}
