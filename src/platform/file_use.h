#pragma once
// A database file put back in its place: who keeps it open, a hold that keeps everyone out while it
// is replaced, and the replacement itself, which keeps the old file under a name of its own.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Whether another program keeps the file open so that it may not be replaced now, and the names
// of those programs where the system tells them ("POS.exe"; none known: empty). POSIX: an
// exclusive flock on the file, which the Firebird engine holds on every database it has open,
// and the processes whose open files include it (those this user may look at). Windows: an open
// that shares nothing, and the Restart Manager's names. A file that is not there, or that this
// user may not open, is not in use as far as can be told. Never throws.
struct FileUse {
    bool inUse = false;
    std::vector<std::string> programs;
};
FileUse fileUse(std::string_view path) noexcept;

// While it lives, no other program may open the file to work on it (POSIX: the exclusive flock,
// which a Firebird engine asks for before it opens a database; Windows: nothing is held, and a
// replacement fails while an engine has the file open, as the engine shares no deletion). Null
// when another program holds the file now.
class FileHold {
public:
    virtual ~FileHold() = default;
};
std::unique_ptr<FileHold> holdAlone(std::string_view path);

// Puts `replacement` under `live`'s name and keeps the file that was there under `kept` (a name
// that must be free): at every instant on the way `live` names the old file or the new one, never
// neither, and each step is flushed. The way: a second name (`kept`) for the old file, then the
// replacement renamed over the live name in one step; where the old file may get no second name
// (POSIX, another user's file), the two names exchanged in one step and the old one then renamed
// to `kept`. Throws platform::Error; after a failure both files are under the names they had,
// unless the message says where. afterStep (tests): told the number of each step done (1, 2).
void swapInKeepingOld(std::string_view live, std::string_view replacement, std::string_view kept,
                      const std::function<void(int step)>& afterStep = {});

} // namespace platform
