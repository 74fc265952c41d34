#pragma once
// Leaves the process nothing to read an answer from. The embedded Firebird engine runs restores
// inside the process, and when a backup file ends early gbak asks for the next volume on the
// terminal (it opens /dev/tty itself whenever stdin is not one) and waits for a line that a tray
// program never gives. Called once at start-up, before the client library loads.
namespace platform {

// stdin becomes the null device and the controlling terminal, if any, is given up, so such a
// question gets end-of-file at once. Output already open (a terminal included) stays usable.
void leaveTerminal() noexcept;

} // namespace platform
