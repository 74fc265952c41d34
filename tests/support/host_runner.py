#!/usr/bin/env python3
"""Runs shell commands of this machine for the Windows test suites under Wine, which cannot
start a host program and read its output themselves (Wine starts one, but neither waits for it
nor hands it a pipe). Started by scripts/test-windows; the suites find it through
VORUN_HOST_RUNNER (its port on 127.0.0.1).

One command per connection: the client sends the command's text and shuts its side down; the
reply is the exit status (-1 for a signal), a newline, then stdout and stderr together.

Each command keeps the Firebird lock tables of the tools it runs (isql-fb, gbak) in a folder of
its own, removed when it ends: the embedded engine shares them with every process that uses the
same folder, and one that ends inside one (killed, or ended while a request it gave up still ran)
can leave it locked for every later engine there. A command still running after LIMIT seconds is
taken for hung: it is killed with everything it started, its lock folder goes, and the reply is
status 124 with a line that says so."""
import os
import shutil
import signal
import socketserver
import subprocess
import sys
import tempfile

# The longest command a test starts (a database of some thousand rows, a restore, an archive's
# check) takes seconds.
LIMIT = 180


def run(command, limit=LIMIT):
    """(status, output) of a shell command, bounded as told above."""
    lock_folder = tempfile.mkdtemp(prefix="vorun-fblock-")
    env = dict(os.environ, FIREBIRD_LOCK=lock_folder)
    try:
        child = subprocess.Popen(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                 stderr=subprocess.STDOUT, start_new_session=True, env=env)
        try:
            output, _ = child.communicate(timeout=limit)
        except subprocess.TimeoutExpired:
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except OSError:
                pass
            output, _ = child.communicate()
            note = ("\n[host runner] the command did not end within %d s: killed with what it started, "
                    "its Firebird lock folder removed" % limit)
            sys.stderr.write("%s\n  %s\n" % (note.strip(), command))
            return 124, output + note.encode("utf-8")
        return (child.returncode if child.returncode >= 0 else -1), output
    finally:
        shutil.rmtree(lock_folder, ignore_errors=True)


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
