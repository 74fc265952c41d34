#!/usr/bin/env python3
"""Runs shell commands of this machine for the Windows test suites under Wine, which cannot
start a host program and read its output themselves (Wine starts one, but neither waits for it
nor hands it a pipe). Started by scripts/test-windows; the suites find it through
VORUN_HOST_RUNNER (its port on 127.0.0.1).

One command per connection: the client sends the command's text and shuts its side down; the
reply is the exit status (-1 for a signal), a newline, then stdout and stderr together.

A command still running after LIMIT seconds is taken for hung: it is killed with everything it
started, the Firebird lock files it held open are removed (a hung engine may leave its lock table
in a state every later one waits on), and the reply is status 124 with a line that says so."""
import os
import signal
import socketserver
import subprocess
import sys

# The longest command a test starts (a database of some thousand rows, a restore, an archive's
# check) takes seconds.
LIMIT = 180


def firebird_files_open_in(group):
    """The Firebird files ("fb..." in a lock folder) that the processes of a group hold open."""
    files = []
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            if os.getpgid(int(name)) != group:
                continue
            fds = os.listdir("/proc/%s/fd" % name)
        except OSError:
            continue
        for fd in fds:
            try:
                target = os.readlink("/proc/%s/fd/%s" % (name, fd))
            except OSError:
                continue
            folder = os.path.basename(os.path.dirname(target))
            if (os.path.basename(target).startswith("fb") and ("firebird" in folder or "lock" in folder)
                    and target not in files):
                files.append(target)
    return files


def run(command, limit=LIMIT):
    """(status, output) of a shell command, bounded as told above."""
    child = subprocess.Popen(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.STDOUT, start_new_session=True)
    try:
        output, _ = child.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        lock_files = firebird_files_open_in(child.pid)
        try:
            os.killpg(child.pid, signal.SIGKILL)
        except OSError:
            pass
        for f in lock_files:
            try:
                os.unlink(f)
            except OSError:
                pass
        output, _ = child.communicate()
        note = "\n[host runner] the command did not end within %d s: killed with what it started" % limit
        if lock_files:
            note += "; Firebird lock files it held removed: " + " ".join(lock_files)
        sys.stderr.write("%s\n  %s\n" % (note.strip(), command))
        return 124, output + note.encode("utf-8")
    return (child.returncode if child.returncode >= 0 else -1), output


class Command(socketserver.StreamRequestHandler):
    def handle(self):
        status, output = run(self.rfile.read().decode("utf-8"))
        self.wfile.write(b"%d\n" % status + output)


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    with Server(("127.0.0.1", 0), Command) as server:
        # Written whole, then named: whoever waits for the file never reads half a port.
        with open(sys.argv[1] + ".new", "w") as f:
            f.write("%d\n" % server.server_address[1])
        os.replace(sys.argv[1] + ".new", sys.argv[1])
        server.serve_forever()


if __name__ == "__main__":
    main()
