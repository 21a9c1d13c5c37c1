#!/usr/bin/env python3
"""A loopback HTTPS server for the updater's tests: serves files from a folder and a few
misbehaving endpoints. Prints its port on the first line of stdout."""
import http.server
import os
import ssl
import sys
import time

root, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        path = self.path.split('?')[0]
        if path == '/stall':
            self.send_response(200)
            self.send_header('Content-Length', '100')
            self.end_headers()
            self.wfile.write(b'x')
            self.wfile.flush()
            time.sleep(30)
            return
        if path == '/endless':
            self.send_response(200)
            self.end_headers()
            chunk = b'z' * 65536
            try:
                for _ in range(16384):  # 1 GiB
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError):
                pass
            return
        if path == '/to-http':
            self.send_response(302)
            self.send_header('Location', 'http://127.0.0.1:9/x')
            self.end_headers()
            return
        if path == '/loop':
            self.send_response(302)
            self.send_header('Location', '/loop')
            self.end_headers()
            return
        file = os.path.join(root, path.lstrip('/'))
        if not os.path.isfile(file):
            self.send_response(404)
            self.end_headers()
            return
        with open(file, 'rb') as f:
            data = f.read()
        self.send_response(200)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)


class QuietServer(http.server.ThreadingHTTPServer):
    # Refused handshakes are part of the tests; their tracebacks are noise.
    def handle_error(self, request, client_address):
        pass


server = QuietServer(('127.0.0.1', 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
