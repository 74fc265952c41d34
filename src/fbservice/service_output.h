#pragma once
// What the requests read in a service's output lines to decide whether the work was done; private
// to fbservice. Each sees the lines as they come (line), then judges once the service has ended
// (throws Error when the work was not done).
#include <string>

namespace fbservice::detail {

// How far a restore got, told by gbak's verbose lines. When the backup file ends early, gbak asks
// on the engine's console for the next volume; with no answer it stops without setting an error,
// so the service reports a plain end of output, and the half-built database is left in
// single-user maintenance mode. Only gbak's closing line, written once every record, index and
// grant is in place, tells a whole restore from that. The line has read the same from InterBase
// to Firebird 5; should a version word it otherwise, every restore fails here, loudly, rather
// than a cut one passing.
class RestoreProgress {
public:
    void line(const std::string& text);
    void requireComplete(const std::string& backupFilePath) const;

private:
    bool complete_ = false;
    std::string last_;
};

// Firebird 3 and later report what validation found as the status of the query (an Error before
// this sees anything); older engines wrote it as lines with the word "error" in them, and ended
// well.
class ValidationReport {
public:
    void line(const std::string& text);
    void requireClean() const;

private:
    std::string report_;
    bool errors_ = false;
};

// gstat's header report holds "Attributes" and a tab before the states the header's flags set:
// "force write", "full shutdown", "single-user maintenance", "multi-user maintenance", "read
// only", ... (worded so from Firebird 2.5 to 5).
class HeaderReport {
public:
    void line(const std::string& text);
    // The header was read and shows no shutdown or maintenance state.
    void requireOnline() const;

private:
    bool sawHeader_ = false;
    std::string attributes_;
};

} // namespace fbservice::detail
