#!/usr/bin/env python3
"""A throwaway RFC 3161 timestamp server on loopback for the signing test:
each POSTed query is answered by `openssl ts -reply`.

    timestamp_server.py <folder with tsa.cnf, tsa.pem, tsa.key, ca.pem>

Prints the port it listens on (127.0.0.1), then serves until killed.
"""
import http.server
import subprocess
import sys

folder = sys.argv[1]


class TimestampHandler(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        reply = subprocess.run(["openssl", "ts", "-reply", "-config", "tsa.cnf", "-queryfile", "/dev/stdin",
                                "-signer", "tsa.pem", "-inkey", "tsa.key", "-chain", "ca.pem"],
                               input=query, capture_output=True, cwd=folder)
        self.send_response(200 if reply.returncode == 0 else 500)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply.stdout)))
        self.end_headers()
        self.wfile.write(reply.stdout)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), TimestampHandler)
print(server.server_address[1], flush=True)
server.serve_forever()
