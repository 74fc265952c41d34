/*
 * Judges a service's output in two steps: the line calls only gather state, and the matching
 * require call throws once the output has ended. Nothing is thrown while lines come in, so the
 * error can carry the last step, the report or the attributes.
 */
#include "fbservice/service_output.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "fbservice/fbservice.h"
#include "fbservice/messages.h"
#include "platform/text.h"

namespace fbservice::detail {

namespace {
constexpr std::string_view kRestoreClosingLine = "finishing, closing, and going home";
}

void RestoreProgress::line(const std::string& text) {
    if (text.find(kRestoreClosingLine) != std::string::npos) complete_ = true;
    // A blank line leaves last_ as it was, so the error names the last step that had text.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return;
    last_ = text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

void RestoreProgress::requireComplete(const std::string& backupFilePath) const {
    if (complete_) return;
    std::string message = messages::kBackupFileCut + backupFilePath;
    if (!last_.empty()) message += "\n" + messages::kRestoreLastStep + last_;
    throw Error(message);
}

void ValidationReport::line(const std::string& text) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Once set, errors_ stays set whatever lines follow.
    errors_ = errors_ || lower.find("error") != std::string::npos;
    if (!report_.empty()) report_ += '\n';
    report_ += text;
}

void ValidationReport::requireClean() const {
    if (errors_) throw Error(messages::kValidationErrors + report_);
}

void HeaderReport::line(const std::string& text) {
    for (const std::string_view raw : platform::lines(text)) {
        const std::string_view line = platform::trimBlanksAndControls(raw);
        if (line.starts_with("Page size")) sawHeader_ = true;
        // The 10 skips the word itself: "Attributes", a tab and "force write" leave "force write".
        // starts_with has already shown the line is long enough for substr.
        if (line.starts_with("Attributes")) attributes_ = std::string(platform::trimBlanksAndControls(line.substr(10)));
    }
}

void HeaderReport::requireOnline() const {
    if (!sawHeader_) throw Error(messages::kNoHeader);
    if (attributes_.find("shutdown") != std::string::npos || attributes_.find("maintenance") != std::string::npos)
        throw Error(messages::kDatabaseNotOnline + attributes_);
}

} // namespace fbservice::detail
