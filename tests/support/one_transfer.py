"""A receiver on loopback for tests that run the real program: it takes one connection
and keeps every byte that arrives until the sender closes it."""
import os
import socket
import sys
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))
from console_emulator import receive  # noqa: E402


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
            try:
                self.data = receive(conn)
            except ConnectionError:
                pass

    def wait(self, timeout=60):
        """What arrived, or None when nothing connected."""
        self.thread.join(timeout)
        self.listener.close()
        return self.data
