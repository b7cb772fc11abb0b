#!/usr/bin/env python3
"""A web server that plays a hostile or broken one for the download tests.

Listens on 127.0.0.1 only, serves the files below ROOT, and answers a few
names in its own way wherever they are asked for (endless.bin, silent.bin,
trickle.bin, stall.bin, partial.bin, elsewhere.bin). Every request's path is
appended to ROOT/requests.log. Writes its port to PORT_FILE and ends by itself
after LIFETIME seconds; every answer is bounded in time and bytes.

With CERT, KEY and PLAIN_PORT it speaks https, and tohttp.bin redirects to
the plain server on PLAIN_PORT.

Usage: hostile_server.py ROOT PORT_FILE [LIFETIME [CERT KEY PLAIN_PORT]]
"""
import http.server
import os
import ssl
import sys
import threading
import time
import urllib.parse

ROOT = os.path.abspath(sys.argv[1])
PORT_FILE = sys.argv[2]
LIFETIME = float(sys.argv[3]) if len(sys.argv) > 3 else 600.0
TLS = sys.argv[4:7] if len(sys.argv) > 6 else None
STALL_SECONDS = 60  # longest any answer waits
MAX_ENDLESS_BYTES = 256 << 20


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, status, reason, headers):
        self.send_response(status, reason)
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        self.wfile.flush()

    def stall(self):
        """Waits until the client gives up (or STALL_SECONDS pass)."""
        self.connection.settimeout(1.0)
        end = time.time() + STALL_SECONDS
        while time.time() < end:
            try:
                if not self.connection.recv(1):
                    return
            except OSError as error:
                if "timed out" not in str(error):
                    return

    def do_GET(self):
        path = urllib.parse.unquote(self.path.split("?", 1)[0])
        with open(os.path.join(ROOT, "requests.log"), "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        name = path.rsplit("/", 1)[-1].lower()
        try:
            if name == "endless.bin":  # no length, never ends on its own
                self.head(200, "OK", [("Connection", "close")])
                block = b"E" * 65536
                for _ in range(MAX_ENDLESS_BYTES // len(block)):
                    self.wfile.write(block)
                return
            if name == "silent.bin":  # takes the request and says nothing
                self.stall()
                return
            if name == "trickle.bin":  # one byte a second
                self.head(200, "OK", [("Content-Length", "100"), ("Connection", "close")])
                for _ in range(100):
                    self.wfile.write(b"t")
                    self.wfile.flush()
                    time.sleep(1)
                return
            if name == "stall.bin":  # begins, then waits: a transfer to stop
                self.head(200, "OK", [("Content-Length", "100"), ("Connection", "close")])
                self.wfile.write(b"s" * 10)
                self.wfile.flush()
                self.stall()
                return
            if name == "partial.bin":
                body = b"0123456789abcdef"
                self.head(206, "Partial Content", [("Content-Range", "bytes 0-15/64"),
                                                   ("Content-Length", str(len(body))), ("Connection", "close")])
                self.wfile.write(body)
                return
            if name == "tohttp.bin" and TLS:  # the same file, unencrypted
                self.head(302, "Found", [("Location", "http://127.0.0.1:%s%s" % (TLS[2], path.replace("tohttp", "good"))),
                                         ("Content-Length", "0"), ("Connection", "close")])
                return
            if name == "elsewhere.bin":  # the same file, on another host name
                port = self.server.server_address[1]
                self.head(302, "Found", [("Location", "http://localhost:%d%s" % (port, path.replace("elsewhere", "good"))),
                                         ("Content-Length", "0"), ("Connection", "close")])
                return
            local = os.path.realpath(os.path.join(ROOT, path.lstrip("/")))
            if not local.startswith(ROOT + os.sep) or not os.path.isfile(local):
                self.head(404, "Not Found", [("Content-Length", "0"), ("Connection", "close")])
                return
            with open(local, "rb") as file:
                body = file.read()
            self.head(200, "OK", [("Content-Length", str(len(body))), ("Connection", "close")])
            self.wfile.write(body)
        except (BrokenPipeError, ConnectionResetError):
            pass


def main():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if TLS:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(TLS[0], TLS[1])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Timer(LIFETIME, lambda: os._exit(0)).start()
    with open(PORT_FILE + ".new", "w") as file:
        file.write(str(server.server_address[1]))
    os.replace(PORT_FILE + ".new", PORT_FILE)
    server.serve_forever()


if __name__ == "__main__":
    main()
