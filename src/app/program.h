#pragma once
// The steps every edition's process entry takes around its window, in their order: one copy per
// user, the engine's lock folder of this copy's own, the system's close requests watched and the
// terminal left before the client library loads, then (the view's part) the window over an App until the loop ends, and the end of the
// process without library teardown. The command line is ignored and the exit code is 0 in every
// case, but for the installer's step that stores the service password.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/installation.h"
#include "platform/clock.h"
#include "platform/instance.h"
#include "platform/termination.h"

namespace program {

// What the process holds while it runs.
struct Process {
    std::unique_ptr<platform::InstanceLock> instance;
    // Before the client library loads and sets up handlers of its own (it chains to ours).
    std::unique_ptr<platform::TerminationRequests> termination;
    std::unique_ptr<platform::Clock> clock;
    Installation installation;
};

// None when another copy runs for this user: the caller ends at once, without a word.
std::optional<Process> start();

// The service account's password: ISC_PASSWORD when it is set, else the one sealed for this user
// in `folder` (the program's; see storeServicePassword), else none.
std::string servicePassword(const std::string& folder);

// Seals `password` for this user into `folder` (the installer's step, by way of the program,
// which the installer runs with it in kServicePasswordHandOver). Replaces what was sealed there;
// false when the system cannot seal it or the file cannot be written.
bool storeServicePassword(const std::string& folder, std::string_view password);

// The address the runs are reported to: kReportAddressVariable when it is set, else the one kept
// for this user in `folder` (the program's), else none.
std::string reportAddress(const std::string& folder);
// Keeps `url` for this user in `folder`, replacing what was kept (sealed where the system seals for
// the user, else in a file only its owner may read); clearReportAddress removes it. False when it
// cannot be written or removed.
bool storeReportAddress(const std::string& folder, std::string_view url);
bool clearReportAddress(const std::string& folder);

// The password a password file holds: its first line, without a UTF-8 byte-order mark and without
// the line's end (blanks are the password's own). Empty for an empty file.
std::string servicePasswordInFile(std::string_view bytes);

// Ends the process at once with 0. Everything of ours is on disk by then (archives and s.ini are
// flushed before they get their names); the embedded Firebird engine's teardown at process exit
// races its own threads and can crash, so no library's teardown runs.
[[noreturn]] void end() noexcept;

} // namespace program
