#!/usr/bin/env python3
"""Stands in for Microsoft's download of the WebView2 bootstrapper in the installer's tests.

    download_standin.py CERT KEY FILE PORT_FILE LOG_FILE [stall]

Serves FILE over HTTPS on localhost (loopback only) at every path, writes the port it got
to PORT_FILE once it listens, and appends each request's method and path to LOG_FILE.
With "stall" it takes connections and never answers (not even the TLS handshake).
"""
import http.server
import os
import socket
import ssl
import sys
import time

cert, key, served, port_file, log_file = sys.argv[1:6]
stall = sys.argv[6:] == ["stall"]


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_file, "a") as log:
            log.write(f"{self.command} {self.path}\n")
        with open(served, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


def announce(port):
    with open(port_file + ".part", "w") as f:
        f.write(str(port))
    os.replace(port_file + ".part", port_file)


if stall:
    # The kernel completes the connections of the backlog; nobody reads them.
    listener = socket.create_server(("127.0.0.1", 0), backlog=16)
    announce(listener.getsockname()[1])
    while True:
        time.sleep(3600)

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
announce(server.server_address[1])
server.serve_forever()
