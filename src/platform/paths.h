#pragma once
// Paths and drives. The program speaks Windows-form paths ("c:\vorun\", "d:\VORUN_BACKUP\") because
// its behaviour is defined in them; they become native paths only at the OS boundary.
//
// Outside Windows a drive letter names a folder: the drive root is the folder named by VORUN_DRIVES
// (default: vorun-backup/drives under $XDG_DATA_HOME or ~/.local/share), and its entry named by one
// lower-case letter (a folder or a link to one) is that drive.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The folder that holds the drive folders (native, without trailing separator).
std::string driveRoot();

// "x:\a\b" -> "<root>/x/a/b"; a path that is already native is kept. Backslashes become the native
// separator, repeated separators collapse, the drive letter is case-insensitive.
std::string nativePath(std::string_view path);

// Lower-case letters of the drives present, in alphabetical order.
std::vector<char> driveLetters();

// The lower-case letter of the drive whose folder holds the current folder, if any.
std::optional<char> currentDrive();

// Folder of the running executable, native, ending in a separator.
std::string executableDir();

// Makes the process's character type UTF-8, so that the embedded Firebird engine, which turns the
// names it is given into the locale's encoding before it opens a file, names files beyond ASCII
// as they are. POSIX: the environment's locale when it is UTF-8, else C.UTF-8; Windows: nothing
// (names reach the client library in the ANSI code page). Call it after anything that sets the
// locale from the environment (Qt does), before the client library loads.
void useUtf8FileNames() noexcept;

// A program path as Windows compares names: ASCII letters in lower case, "/" as "\". Paths of one
// key name the same file there.
std::string pathKey(std::string_view path);

// The drive a program path lies on, as shown to the user ("C:" for "c:\VORUN_BACKUP\"); none for a
// path without a drive letter (a share, a native path).
std::optional<std::string> driveOf(std::string_view path);

namespace detail {
// The string work behind nativePath and listFiles, apart from the environment and the disk.
// "x:\a\b" -> "<root>/x/a/b"; any other path keeps its text; '\\' becomes '/' and runs of
// separators collapse to one.
std::string mapPath(std::string_view path, std::string_view root);
// Windows wildcard match of a file name: '*' any run, '?' one character, ASCII case ignored;
// "*.*" matches every name, as on Windows.
bool wildcardMatch(std::string_view name, std::string_view mask);
} // namespace detail

} // namespace platform
