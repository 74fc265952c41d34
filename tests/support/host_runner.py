#!/usr/bin/env python3
"""Runs shell commands of this machine for the Windows test suites under Wine, which cannot
start a host program and read its output themselves (Wine starts one, but neither waits for it
nor hands it a pipe). Started by scripts/test-windows; the suites find it through
VORUN_HOST_RUNNER (its port on 127.0.0.1).

One command per connection: the client sends the command's text and shuts its side down; the
reply is the exit status (-1 for a signal), a newline, then stdout and stderr together."""
import os
import socketserver
import subprocess
import sys


class Command(socketserver.StreamRequestHandler):
    def handle(self):
        command = self.rfile.read().decode("utf-8")
        done = subprocess.run(["/bin/sh", "-c", command], stdin=subprocess.DEVNULL,
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        status = done.returncode if done.returncode >= 0 else -1
        self.wfile.write(b"%d\n" % status + done.stdout)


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
