"""A receiver on loopback for tests that run the real program: it takes one connection
and keeps every byte that arrives until the sender closes it."""
import socket
import threading


class OneTransfer:
    def __init__(self, timeout=60):
        self.listener = socket.socket()
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(timeout)
        self.port = self.listener.getsockname()[1]
        self.data = None
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        try:
            conn, _ = self.listener.accept()
        except OSError:
            return
        with conn:
            chunks = []
            while True:
                chunk = conn.recv(1 << 20)
                if not chunk:
                    break
                chunks.append(chunk)
        self.data = b"".join(chunks)

    def wait(self, timeout=60):
        """What arrived, or None when nothing connected."""
        self.thread.join(timeout)
        self.listener.close()
        return self.data
