"""The moment a program's output after a key reaches a tmux pane.

A control-mode client of the bench's private tmux server: tmux reports each
piece of a pane's output the moment it reads it from the program, so the
time of a key's first output is taken without polling the screen (a
capture-pane per poll costs more than the delay measured). The benches that
time keys import it with bench/ on their module path.
"""

import subprocess
import threading
import time


class PaneOutputs:
    def __init__(self, sock, target, session):
        self.pane = subprocess.run(["tmux", "-L", sock, "display", "-p", "-t", target, "#{pane_id}"],
                                   capture_output=True, text=True).stdout.strip()
        self.target = target
        self.client = subprocess.Popen(["tmux", "-L", sock, "-C", "attach", "-t", session],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.times = []
        self.lock = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        mark = b"%output " + self.pane.encode() + b" "
        for line in self.client.stdout:
            if line.startswith(mark):
                with self.lock:
                    self.times.append(time.monotonic())
                    self.lock.notify_all()

    def key(self, name="Down", limit=5):
        """Milliseconds from sending the key to the pane's first output after
        it; limit seconds (as milliseconds) when none comes."""
        with self.lock:
            seen = len(self.times)
        t0 = time.monotonic()
        self.client.stdin.write(("send-keys -t %s %s\n" % (self.target, name)).encode())
        with self.lock:
            self.lock.wait_for(lambda: len(self.times) > seen, timeout=limit)
            if len(self.times) == seen:
                return limit * 1000.0
            return (self.times[seen] - t0) * 1000

    def close(self):
        self.client.stdin.close()
        self.client.wait()
