"""An RFC 3161 timestamp authority on loopback for the signing tests: each request is
answered by `openssl ts -reply` with the given certificate (timeStamping usage), the
token carrying the certificates of `chain` (a PEM file; the signer's alone by default), as
a public authority's carries its CA certificates too. With
silent=True it accepts connections and never answers, as a server that hangs; with
answers=N it answers N requests, then fails every one after with status 500. Lying
servers, each reply well formed: lie="other" answers every request with a correctly signed
timestamp of other data; lie="signer" re-signs the timestamp with the certificate and key
given as signer=(cert, key), which lacks the timestamping usage; lie="stale" answers
with its own timestamp moved a day back, as a reply kept from an earlier request would
be; lie="garbage" answers 200 with bytes that are no reply."""
import datetime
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


def der_length(n):
    if n < 0x80:
        return bytes([n])
    raw = n.to_bytes((n.bit_length() + 7) // 8, "big")
    return bytes([0x80 | len(raw)]) + raw


def resigned(folder, reply, cert, key, back=None):
    """The reply's timestamp (TSTInfo) signed anew with cert and key, as a reply again, its
    time (a GeneralizedTime, YYYYMMDDHHMMSSZ) moved back by `back`."""
    with tempfile.TemporaryDirectory(dir=folder) as work:
        paths = {name: os.path.join(work, name) for name in ("reply", "token", "info", "new")}
        with open(paths["reply"], "wb") as f:
            f.write(reply)
        subprocess.run(["openssl", "ts", "-reply", "-in", paths["reply"], "-token_out", "-out", paths["token"]],
                       check=True, capture_output=True)
        subprocess.run(["openssl", "cms", "-verify", "-noverify", "-inform", "DER", "-in", paths["token"], "-binary",
                        "-out", paths["info"]], check=True, capture_output=True)
        if back:
            with open(paths["info"], "rb") as f:
                info = f.read()
            at = info.index(b"\x18\x0f") + 2
            when = datetime.datetime.strptime(info[at:at + 14].decode(), "%Y%m%d%H%M%S") - back
            with open(paths["info"], "wb") as f:
                f.write(info[:at] + when.strftime("%Y%m%d%H%M%S").encode() + info[at + 14:])
        subprocess.run(["openssl", "cms", "-sign", "-binary", "-nodetach", "-in", paths["info"], "-signer", cert,
                        "-inkey", key, "-md", "sha256", "-econtent_type", "id-smime-ct-TSTInfo", "-outform", "DER",
                        "-out", paths["new"]], check=True, capture_output=True)
        with open(paths["new"], "rb") as f:
            token = f.read()
    # TimeStampResp: SEQUENCE { status SEQUENCE { INTEGER 0 (granted) }, token }
    body = b"\x30\x03\x02\x01\x00" + token
    return b"\x30" + der_length(len(body)) + body


class TimestampAuthority:
    def __init__(self, folder, cert=None, key=None, silent=False, answers=None, lie=None, signer=None, chain=None):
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
                if lie == "other":
                    query = subprocess.run(["openssl", "ts", "-query", "-data", config, "-sha256", "-cert"],
                                           capture_output=True, check=True).stdout
                with tempfile.NamedTemporaryFile(dir=folder) as request:
                    request.write(query)
                    request.flush()
                    reply = subprocess.run(["openssl", "ts", "-reply", "-config", config, "-queryfile", request.name,
                                            "-signer", cert, "-inkey", key, "-chain", chain or cert],
                                           capture_output=True)
                if lie == "signer":
                    reply.stdout = resigned(folder, reply.stdout, *signer)
                elif lie == "stale":
                    reply.stdout = resigned(folder, reply.stdout, cert, key, back=datetime.timedelta(days=1))
                elif lie == "garbage":
                    reply.stdout = b"no reply here"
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
