#!/usr/bin/env python3
"""Stands in for Microsoft's download of the WebView2 bootstrapper in the installer's tests.

    download_standin.py CERT KEY FILE PORT_FILE LOG_FILE

Serves FILE over HTTPS on localhost (loopback only) at every path, writes the port it got
to PORT_FILE once it listens, and appends each request's method and path to LOG_FILE.
"""
import http.server
import os
import ssl
import sys

cert, key, served, port_file, log_file = sys.argv[1:6]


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


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".part", "w") as f:
    f.write(str(server.server_address[1]))
os.replace(port_file + ".part", port_file)
server.serve_forever()
