#pragma once
// The health's record next to s.ini (backup_health.ini): the last good archive, the last failure,
// the last trial restore and the last copy to the second destination, kept between starts. It is replaced whole at each change; a missing
// or damaged one reads as empty, and the health is rebuilt from the backup folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/second_destination.h"
#include "platform/clock.h"

namespace health {

struct GoodArchive {
    std::string path;  // program path of the archive
    platform::LocalTime time{};
    std::uintmax_t size = 0;
    friend bool operator==(const GoodArchive&, const GoodArchive&) = default;
};

struct Failure {
    platform::LocalTime time{};
    std::string reason;
    friend bool operator==(const Failure&, const Failure&) = default;
};

struct TrialResult {
    platform::LocalTime time{};
    bool passed = false;
    std::string archive;  // program path of the archive it restored
    std::string reason;   // why it failed
    friend bool operator==(const TrialResult&, const TrialResult&) = default;
};

// What the record keeps between starts. Each part is there or not as a whole.
struct Record {
    std::optional<GoodArchive> good;
    std::optional<Failure> failure;
    std::optional<TrialResult> trial;
    std::optional<SecondCopy> second;
    friend bool operator==(const Record&, const Record&) = default;
};

// The record's text: "KEY=value" lines under "[HEALTH]", UTF-8, CRLF; line breaks and
// backslashes in a value escaped.
std::string formatRecord(const Record& record);
// Never throws: a part whose fields are missing or do not read is left out, anything else ignored.
Record parseRecord(std::string_view text);

// The record in the file at a program path; an empty one when it is missing, unreadable or too
// large to be ours.
Record readRecord(const std::string& path) noexcept;
// Replaces the file whole (temporary file, flush, rename). Throws platform::Error.
void writeRecord(const std::string& path, const Record& record);

// A date and time that a record or an archive's name may hold.
bool validTime(const platform::LocalTime& t);

} // namespace health
