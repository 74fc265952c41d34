#pragma once
// File operations on program paths (Windows form or native; converted with nativePath).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"

namespace platform {

// Creates one folder level; every failure (exists, parent missing, not writable) is ignored.
void createDir(std::string_view path) noexcept;

// Makes dst a fresh copy of src, whatever stood under dst before: a file or link there is
// removed (a link is never followed) and the copy is created exclusively, readable and writable by
// its owner only (and no more than src itself allows). A copy taken while src changed (its size
// or last change differs after the copy) is taken again, up to `attempts` times in all. Throws
// platform::Error when no whole copy could be made; nothing is left under dst then.
void copyFileSnapshot(std::string_view src, std::string_view dst, int attempts = 3);

// Puts a copy of the finished file src under dst, whole or not at all: the bytes go to a
// temporary file beside dst ("<dst>.tmp-" and six letters or digits), which is flushed to disk,
// read back and compared with src byte for byte, then renamed over dst (with replace false, only
// to a name nobody holds: whatever stands under dst then, however it came there, stays and the
// copy fails); the folder is flushed after. The copy is readable and writable by its owner only.
// Throws platform::Error (naming src or dst as given) when any step fails; the temporary file is
// removed then and dst is untouched.
void copyFileDurably(std::string_view src, std::string_view dst, bool replace = true);

namespace detail {
// A seam for tests: called after each copy of copyFileSnapshot, before the source is looked at
// again (a test changes the source there, as a writer might at that moment). Empty by default.
void setSnapshotCopiedHook(std::function<void()> hook);
// A seam for tests: called with the temporary file's native path once copyFileDurably has written
// and flushed it, before it is compared (to damage it, or to end the process there). Empty by
// default.
void setDurableCopyWrittenHook(std::function<void(const std::string& nativeTemp)> hook);
} // namespace detail

// Creates an empty file readable and writable by its owner only, refusing anything that already
// stands under its name (a link included). Throws platform::Error.
void createPrivateFile(std::string_view path);

// Creates an empty file protected as its folder protects what is made in it (POSIX: the process's
// mode mask; Windows: what the folder hands down), refusing anything that already stands under its
// name: a file that the database server of this machine, a user of its own, must read, as it reads
// the database beside it. Throws platform::Error.
void createFolderProtectedFile(std::string_view path);

// Deletes a file; a missing or undeletable file simply stays. Never throws.
bool deleteFile(std::string_view path) noexcept;

// True when anything at all stands under path, a link is not followed: a file, a folder, a link
// (a dangling one too).
bool entryExists(std::string_view path) noexcept;

// True when the entry itself (a link is not followed) belongs to the user running the program.
// False when it cannot be told.
bool ownedByCurrentUser(std::string_view path) noexcept;

// True for a regular file of no bytes (a link is not followed).
bool isEmptyFile(std::string_view path) noexcept;

// True for a regular file; a link counts as what it leads to. A folder, a pipe or a device is not.
bool isRegularFile(std::string_view path) noexcept;

// Gives a file another name in the same file system, never replacing what stands under the new
// name. Throws platform::Error (the old name stays) when it cannot.
void renameNoReplace(std::string_view from, std::string_view to);

// True when path names something that can be opened as a file: a folder is not a file, a link
// counts when the file it leads to exists.
bool fileExists(std::string_view path) noexcept;

// Appends to out the names (no folder) of the non-directory entries of folder matching mask,
// in file-system order. The mask's '*' and '?' match as Windows wildcards do, without regard to
// case; hidden files are included. A missing folder appends nothing.
void listFiles(std::string_view folder, std::string_view mask, std::vector<std::string>& out) noexcept;

// The file's last-write time as local time; throws platform::Error when the file is missing.
LocalTime lastWriteTime(std::string_view path);

// The whole content of a small file (a native path, UTF-8): empty when it is missing, cannot be
// read, or is longer than `limit` bytes (then it is not the file the caller keeps there).
std::string readSmallFile(std::string_view path, std::size_t limit);

// The size of a regular file as its writer has it now, read through the file itself: exact even
// while another process holds it open and writes (on Windows the folder's entry, which a listing
// or a stat reads, follows such a writer only now and then). None for a missing file, a folder, or
// one that cannot be opened.
std::optional<std::uint64_t> currentFileSize(std::string_view path) noexcept;

// Whether two paths lead to the same file or folder on disk, whatever their spelling (letter case,
// separators, links, a drive letter and the share it stands for): the same volume and the same
// file number. False when either is missing or cannot be looked at.
bool sameEntry(std::string_view a, std::string_view b) noexcept;

// How long ago, in whole seconds by the system's clock, the file was last written (on Windows, or
// made if that is later: a share may put off the last-write time of a file still open for writing
// until it is closed); negative when the file's times lie ahead, as a share's clock may. None when it
// cannot be told: a missing file, or one whose times cannot be read.
std::optional<std::int64_t> secondsSinceWritten(std::string_view path) noexcept;

// The bytes this user may still write on the file system that holds the folder path, as
// the system counts them (statvfs's blocks available to unprivileged users; GetDiskFreeSpaceExW's
// bytes available to the caller, quotas included). None when it cannot be told: a missing folder
// or drive.
std::optional<std::uintmax_t> freeSpace(std::string_view path) noexcept;

// Replaces the file's whole content at once: the bytes go to a temporary file in the same folder,
// which is flushed to disk and renamed over the file, so a crash leaves the old or the new content,
// never a mix or nothing. A missing file is created (its folder must exist); a link is written
// through. Throws platform::Error (nothing left behind) when the file cannot be written.
void replaceFile(std::string_view path, std::string_view bytes);

} // namespace platform
