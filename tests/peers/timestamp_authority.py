"""An RFC 3161 timestamp authority on loopback for the signing tests: each request is
answered by `openssl ts -reply` with the given certificate (timeStamping usage). With
silent=True it accepts connections and never answers, as a server that hangs; with
answers=N it answers N requests, then fails every one after with status 500."""
import http.server
import os
import socket
import subprocess
import tempfile
import threading

CONFIG = """[ tsa ]
default_tsa = here
[ here ]
serial = {serial}
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ess_cert_id_alg = sha256
"""


class TimestampAuthority:
    def __init__(self, folder, cert=None, key=None, silent=False, answers=None):
        self.requests = 0
        if silent:
            self._listener = socket.socket()
            self._listener.bind(("127.0.0.1", 0))
            self._listener.listen(8)
            self.url = "http://127.0.0.1:%d/" % self._listener.getsockname()[1]
            self._held = []
            self._thread = threading.Thread(target=self._hold, daemon=True)
            self._thread.start()
            return
        config = os.path.join(folder, "tsa.cnf")
        with open(config, "w") as f:
            f.write(CONFIG.format(serial=os.path.join(folder, "tsa-serial")))
        with open(os.path.join(folder, "tsa-serial"), "w") as f:
            f.write("01\n")
        authority = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                query = self.rfile.read(int(self.headers["Content-Length"]))
                if answers is not None and authority.requests >= answers:
                    authority.requests += 1
                    self.send_error(500)
                    return
                with tempfile.NamedTemporaryFile(dir=folder) as request:
                    request.write(query)
                    request.flush()
                    reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", request.name,
                                            "-signer", cert, "-inkey", key, "-chain", cert], capture_output=True)
                authority.requests += 1
                self.send_response(200 if reply.returncode == 0 else 500)
                self.send_header("Content-Type", "application/timestamp-reply")
                self.send_header("Content-Length", str(len(reply.stdout)))
                self.end_headers()
                self.wfile.write(reply.stdout)

            def log_message(self, *args):
                pass

        class Server(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                pass  # a client that hangs up early is no news here

        self._server = Server(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d/" % self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def _hold(self):
        while True:
            try:
                conn, _ = self._listener.accept()
            except OSError:
                return
            self.requests += 1
            self._held.append(conn)

    def close(self):
        if hasattr(self, "_server"):
            self._server.shutdown()
            self._server.server_close()
        else:
            self._listener.close()
            for conn in self._held:
                conn.close()
