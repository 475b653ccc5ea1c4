#!/usr/bin/env python3
"""A local HTTPS server for tests of the program's downloads.

Listens on 127.0.0.1 at a port the system picks and prints "port <n>" on its first line. Its
answers come from a JSON file of routes, read again at every request, so a test can change
them while the server runs:

    {"/update/lexicon.json": {"body_file": "/tmp/x/lexicon.json"},
     "/update/lexicon.json.sig": {"status": 404}}

A route may give:
    status      the HTTP status (200)
    body        the body as text (UTF-8), or
    body_file   the body as the bytes of a file, or
    fill        a body of this many "x" bytes
    headers     extra response headers, {"Location": "..."}
    send        send only this many bytes of the body (Content-Length still says all), then
                close the connection
    trickle     seconds to wait before each byte of the body
A path without a route gets 404 with an empty body. Each request is appended to the log file
as one JSON line {"method", "path", "headers"}. The server runs until it is killed.
"""
import argparse
import json
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    log_lock = threading.Lock()

    class Handler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            # The handshake runs on the request's own thread, so a client that refuses the
            # certificate holds up nobody else.
            self.request.settimeout(30)
            self.request.do_handshake()
            super().setup()

        def log_message(self, format, *args):
            pass

        def do_GET(self):
            with log_lock, open(args.log, "a", encoding="utf-8") as log:
                log.write(json.dumps({"method": self.command, "path": self.path,
                                      "headers": dict(self.headers.items())}) + "\n")
            with open(args.routes, encoding="utf-8") as f:
                route = json.load(f).get(self.path, {"status": 404})
            if "body_file" in route:
                with open(route["body_file"], "rb") as f:
                    body = f.read()
            elif "fill" in route:
                body = b"x" * route["fill"]
            else:
                body = route.get("body", "").encode("utf-8")

            self.send_response(route.get("status", 200))
            for name, value in route.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            if "send" in route:
                self.send_header("Connection", "close")
                self.close_connection = True
            self.end_headers()
            try:
                if "send" in route:
                    self.wfile.write(body[:route["send"]])
                elif "trickle" in route:
                    for i in range(len(body)):
                        time.sleep(route["trickle"])
                        self.wfile.write(body[i:i + 1])
                        self.wfile.flush()
                else:
                    self.wfile.write(body)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                self.close_connection = True

    class Server(ThreadingHTTPServer):
        daemon_threads = True

        def get_request(self):
            sock, address = self.socket.accept()
            return context.wrap_socket(sock, server_side=True,
                                       do_handshake_on_connect=False), address

        def handle_error(self, request, client_address):
            pass  # refused handshakes and cut connections are what some tests are about

    server = Server(("127.0.0.1", 0), Handler)
    print(f"port {server.server_address[1]}", flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
