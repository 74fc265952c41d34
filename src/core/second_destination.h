#pragma once
// The second destination (SD in s.ini): a folder on another disk or machine that gets a copy of
// every archive under the same name. One letter is a drive, as the backup drive is, and the copies
// go to its backup folder ("E" -> "E:\VORUN_BACKUP\"); anything longer is a folder, used as it is
// (on Windows also a share such as "\\nas\shop"); missing or empty: none.
#include <string>

#include "platform/clock.h"

namespace second_destination {

// The folder the copies go to, ending in a separator; empty when the stored value names none (it
// is empty, or one character that is no letter).
std::string folderFor(const std::string& stored);
// Whether the stored value names a drive (its folder is then made when missing, one level).
bool isDrive(const std::string& stored);
// What a folder the user picked is stored as: a drive's root ("E:\"; outside Windows also the
// folder a drive letter stands for) becomes its letter in upper case; any other folder is kept as
// it is, without trailing separators.
std::string storedFor(const std::string& chosen);
// Whether two folders (program paths) are the same folder on disk, whatever the path's spelling; a
// folder that is not there is the same as none.
bool sameFolder(const std::string& a, const std::string& b);

} // namespace second_destination

// How the last copy to the second destination went.
struct SecondCopy {
    platform::LocalTime time{};  // when it ended
    bool copied = false;
    std::string copy;    // program path of the copy (made or not)
    std::string reason;  // why it was not made
    friend bool operator==(const SecondCopy&, const SecondCopy&) = default;
};
