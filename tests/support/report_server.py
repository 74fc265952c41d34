#!/usr/bin/env python3
"""A monitoring service's stand-in on 127.0.0.1 for the tests of the run reports: it records every
request it is sent and answers as its folder tells it.

    report_server.py FOLDER [CERT KEY]

With CERT and KEY (PEM files) it speaks HTTPS. It writes the port it listens on to FOLDER/port
(whole, then renamed), and each request, as it comes, to a folder of its own, FOLDER/requests/<n>
(n counted from 1, the folder renamed into place whole) with the files method, path (with its
query) and body (as sent). FOLDER/mode, read at each request:
  ok (or no file)   answers 200 "OK"
  status N          answers N
  fail N            answers 500 to the first N requests, then 200
  drop N            closes the first N connections without a word, then answers 200
  hang              takes the request and never answers (until the end)
A request that is not answered (drop, hang) is recorded too. It ends when FOLDER/stop exists, or
after an hour."""
import http.server
import os
import socket
import ssl
import sys
import threading
import time

folder = sys.argv[1]
lock = threading.Lock()
counted = {"requests": 0}


def mode():
    try:
        with open(os.path.join(folder, "mode")) as f:
            words = f.read().split()
    except OSError:
        words = []
    return (words[0] if words else "ok"), (int(words[1]) if len(words) > 1 else 0)


def stopped():
    return os.path.exists(os.path.join(folder, "stop"))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        with lock:
            counted["requests"] += 1
            n = counted["requests"]
            made = os.path.join(folder, "requests", "%d.new" % n)
            os.makedirs(made)
            for name, data in (("method", self.command.encode()), ("path", self.path.encode()), ("body", body)):
                with open(os.path.join(made, name), "wb") as f:
                    f.write(data)
            os.rename(made, os.path.join(folder, "requests", str(n)))
        kind, count = mode()
        if kind == "hang":
            while not stopped():
                time.sleep(0.05)
            return
        if kind == "drop" and n <= count:
            self.close_connection = True
            try:
                self.connection.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            return
        status = 200
        if kind == "status":
            status = count
        elif kind == "fail" and n <= count:
            status = 500
        text = b"OK" if status == 200 else b"error"
        self.send_response(status)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(text)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(text)
        self.close_connection = True

    do_GET = answer
    do_POST = answer
    do_HEAD = answer


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(folder, "port.new"), "w") as f:
        f.write("%d\n" % server.server_address[1])
    os.replace(os.path.join(folder, "port.new"), os.path.join(folder, "port"))
    threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
    end = time.monotonic() + 3600
    while time.monotonic() < end and not stopped():
        time.sleep(0.05)
    server.shutdown()


if __name__ == "__main__":
    main()
