#!/usr/bin/env python3
"""A TCP relay on 127.0.0.1 to a port of this machine (the Firebird server's, 3050 unless told),
for the tests of a server that stops answering: a frozen server, a pulled cable.

    tcp_relay.py FOLDER [TARGET_PORT]

It writes the port it listens on to FOLDER/port (whole, then renamed). While FOLDER/stall exists it
forwards nothing either way and leaves every connection open, new ones included (the system still
accepts them); once the file is gone it forwards again what waited. It ends when FOLDER/stop exists,
or after an hour."""
import os
import selectors
import socket
import sys
import time


def main():
    folder = sys.argv[1]
    target = int(sys.argv[2]) if len(sys.argv) > 2 else 3050
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    listener.setblocking(False)
    with open(os.path.join(folder, "port.new"), "w") as f:
        f.write("%d\n" % listener.getsockname()[1])
    os.replace(os.path.join(folder, "port.new"), os.path.join(folder, "port"))

    peer = {}  # socket -> the socket it forwards to
    selector = selectors.DefaultSelector()
    end = time.monotonic() + 3600
    registered = False
    while time.monotonic() < end and not os.path.exists(os.path.join(folder, "stop")):
        stalled = os.path.exists(os.path.join(folder, "stall"))
        # Stalled, nothing is read: what the client or the server sends waits in the system.
        want = not stalled
        if want and not registered:
            selector.register(listener, selectors.EVENT_READ)
            for s in peer:
                selector.register(s, selectors.EVENT_READ)
            registered = True
        elif not want and registered:
            for key in list(selector.get_map().values()):
                selector.unregister(key.fileobj)
            registered = False
        if not registered:
            time.sleep(0.05)
            continue
        for key, _ in selector.select(timeout=0.05):
            s = key.fileobj
            if s is listener:
                try:
                    client, _ = listener.accept()
                except BlockingIOError:
                    continue
                server = socket.create_connection(("127.0.0.1", target))
                peer[client], peer[server] = server, client
                for c in (client, server):
                    selector.register(c, selectors.EVENT_READ)
                continue
            try:
                data = s.recv(65536)
            except OSError:
                data = b""
            other = peer.get(s)
            if data and other is not None:
                try:
                    other.sendall(data)
                    continue
                except OSError:
                    pass
            # One side has gone: both go.
            for c in (s, other):
                if c is None or c not in peer:
                    continue
                selector.unregister(c)
                peer.pop(c, None)
                c.close()


if __name__ == "__main__":
    main()
