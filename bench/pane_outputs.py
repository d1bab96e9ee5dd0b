"""The moment a program's output after a key reaches a tmux pane.

A control-mode client of the bench's private tmux server: tmux reports each
piece of a pane's output the moment it reads it from the program, so the
time of a key's first output is taken without polling the screen (a
capture-pane per poll costs more than the delay measured). The benches that
time keys import it with bench/ on their module path. The same client
answers capture-pane (`screen`), so that waiting for a text to show costs
no process a look: `key_until` times a key until the pane shows a text.

The client's output is read through a buffer: read unbuffered, Python takes
it a byte at a time, a system call each, which cost some 5 ms a look at a
160-column screen on the processors the program was timed on. An answer is
known as the client's own by its %begin line's flags: tmux may write the
answer of the first command sent before that of the attach itself, which,
counted as the first command's, had every look take the answer before its
own, the screen as it was at the look before (a text shown then waited 50
ms more for the next look).

`open_window` times a start: the window is opened through the client, and
the time taken is that of the piece of the pane's output in which the text
is whole. tmux writes a piece to its control clients as it reads it and
parses it before the client gets it, so the clock stops once the text is on
tmux's screen: not rounded up to the next look of a polling loop (a
capture-pane process a look, some 8 ms apart, more than a whole start on a
small folder), and not lengthened by a look itself, which costs more on a
screen full of text and colours than on a sparse one. A text that does not
come whole in the output (a frame that writes only the cells that changed
skips the blanks its words share with the frame before) is found by a look
at the screen after each piece, and every 50 ms.
"""

import io
import os
import re
import subprocess
import threading
import time


def unescaped(data):
    """A piece of output as tmux's control mode gives it (bytes below a
    space, and the backslash, as a backslash and three octal digits) back as
    the bytes the program wrote."""
    return re.sub(rb"\\([0-7]{3})", lambda m: bytes([int(m.group(1), 8)]), data)


def tmux_quoted(text):
    """One argument of a tmux command line, whatever it holds."""
    return "'" + text.replace("'", "'\\''") + "'"


class PaneOutputs:
    """target: the pane the keys go to; None until `open_window` opens one."""

    def __init__(self, sock, target, session):
        self.pane = None
        if target is not None:
            self.pane = subprocess.run(["tmux", "-L", sock, "display", "-p", "-t", target, "#{pane_id}"],
                                       capture_output=True, text=True).stdout.strip()
        self.target = target
        self.session = session
        # While a window is being opened: every pane's output so far, as
        # (bytes, times at which each piece ended).
        self.streams = None
        self.client = subprocess.Popen(["tmux", "-L", sock, "-C", "attach", "-t", session],
                                       stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
        self.times = []
        # The answers of the client's commands, each a list of lines; the
        # one being read, and whether it answers a command of this client.
        self.answers = []
        self.answer = None
        self.answer_ours = False
        self.lock = threading.Condition()
        threading.Thread(target=self.read, daemon=True).start()
        # Only the answers of the commands sent here are kept (not the
        # attach's): once the marker's is in, the answer of the n-th command
        # sent after it is answers[n].
        self.sent = 0
        self.command("display -p pane-outputs-ready")
        with self.lock:
            self.lock.wait_for(lambda: any(b"pane-outputs-ready" in l for a in self.answers for l in a), timeout=10)
            self.answers.clear()
        self.sent = 0

    def read(self):
        for line in io.BufferedReader(self.client.stdout, 1 << 16):
            with self.lock:
                if self.answer is not None:
                    if line.startswith(b"%end ") or line.startswith(b"%error "):
                        if self.answer_ours:
                            self.answers.append(self.answer)
                        self.answer = None
                        self.lock.notify_all()
                    else:
                        self.answer.append(line.rstrip(b"\n"))
                elif line.startswith(b"%begin "):
                    # "%begin TIME NUMBER FLAGS": flag 1 marks a command of this client.
                    fields = line.split()
                    self.answer = []
                    self.answer_ours = len(fields) > 3 and fields[3].isdigit() and int(fields[3]) & 1 == 1
                elif line.startswith(b"%output "):
                    now = time.monotonic()
                    pane, _, data = line[8:].rstrip(b"\n").partition(b" ")
                    if self.streams is not None:
                        kept = self.streams.setdefault(pane.decode(), [bytearray(), []])
                        kept[0] += unescaped(data)
                        kept[1].append((len(kept[0]), now))
                    if self.pane is not None and pane.decode() == self.pane:
                        self.times.append(now)
                    self.lock.notify_all()

    def command(self, text):
        """Sends a command; its number, the index of its answer."""
        self.client.stdin.write((text + "\n").encode())
        self.sent += 1
        return self.sent - 1

    def answer_of(self, n, limit=5):
        """The lines of the n-th command's answer ([] when none came)."""
        with self.lock:
            self.lock.wait_for(lambda: len(self.answers) > n, timeout=limit)
            return self.answers[n] if len(self.answers) > n else []

    def open_window(self, name, folder, command, text, limit=120):
        """Opens a window of the session running `command` in `folder`, its
        pane the one looked at from now on; milliseconds from asking for the
        window until the pane shows `text` (None after limit seconds)."""
        with self.lock:
            self.pane, self.times, self.streams = None, [], {}
        try:
            return self._time_window(name, folder, command, text, limit)
        finally:
            with self.lock:
                self.streams = None

    def _time_window(self, name, folder, command, text, limit):
        wanted = text.encode()
        t0 = time.monotonic()
        n = self.command("new-window -d -P -F '#{pane_id}' -t %s: -n %s -c %s %s" %
                         (self.session, name, tmux_quoted(folder), tmux_quoted(command)))
        answer = self.answer_of(n, limit)
        if not answer:
            return None
        pane = answer[0].decode().strip()
        with self.lock:
            self.pane = pane
        self.target = pane

        def whole_at():
            # The end of the first piece by which the text has come whole.
            data, ends = self.streams.get(pane, [b"", []])
            at = data.find(wanted)
            if at < 0:
                return None
            return next(when for end, when in ends if end >= at + len(wanted))

        # The pieces a look has been made after: one that comes while a look
        # is on its way brings another.
        looked = 0
        while time.monotonic() - t0 < limit:
            with self.lock:
                self.lock.wait_for(lambda: whole_at() is not None or len(self.times) > looked, timeout=0.05)
                when = whole_at()
                looked = len(self.times)
            if when is not None:
                return (when - t0) * 1000
            if text in self.screen():
                return (time.monotonic() - t0) * 1000
        return None

    def screen(self, limit=5):
        """The pane's text as capture-pane gives it."""
        lines = self.answer_of(self.command("capture-pane -p -t %s" % self.target), limit)
        return b"\n".join(lines).decode("utf-8", "replace")

    def key_until(self, name, text, limit=60):
        """Milliseconds from sending the key until the pane shows `text` (a
        text, or a test that takes the screen's text and says whether what
        is awaited is there), looked for after each output of the program,
        and every 50 ms; None when it has not shown after limit seconds."""
        shown = text if callable(text) else (lambda screen: text in screen)
        t0 = time.monotonic()
        self.command("send-keys -t %s %s" % (self.target, name))
        while time.monotonic() - t0 < limit:
            with self.lock:
                outputs = len(self.times)
            if shown(self.screen()):
                return (time.monotonic() - t0) * 1000
            with self.lock:
                self.lock.wait_for(lambda: len(self.times) > outputs, timeout=0.05)
        return None

    def key(self, name="Down", limit=5):
        """Milliseconds from sending the key to the pane's first output after
        it; limit seconds (as milliseconds) when none comes."""
        with self.lock:
            seen = len(self.times)
        t0 = time.monotonic()
        self.command("send-keys -t %s %s" % (self.target, name))
        with self.lock:
            self.lock.wait_for(lambda: len(self.times) > seen, timeout=limit)
            if len(self.times) == seen:
                return limit * 1000.0
            return (self.times[seen] - t0) * 1000

    def close(self):
        self.client.stdin.close()
        self.client.wait()


    def close_window(self, limit=2.0):
        """Closes the window of the pane opened last and waits until its
        program has ended (limit seconds at most)."""
        pid = b"".join(self.answer_of(self.command("display -p -t %s '#{pane_pid}'" % self.target)))
        self.answer_of(self.command("kill-window -t %s" % self.target))
        t0 = time.monotonic()
        while pid.isdigit() and time.monotonic() - t0 < limit:
            try:
                os.kill(int(pid), 0)
            except OSError:
                return
            time.sleep(0.01)


if __name__ == "__main__":
    # pane_outputs.py open SOCK SESSION NAME FOLDER TEXT COMMAND: opens the
    # window and prints the milliseconds until its pane shows TEXT (two
    # minutes at most, then prints those).
    # pane_outputs.py turns SOCK SESSION NAME FOLDER TEXT ROUNDS COMMAND...:
    # ROUNDS rounds of the same, each COMMAND once a round, the order
    # reversed every other round, each window closed (and its program
    # ended) before the next opens; prints one line per COMMAND, its
    # milliseconds of every round. One client for them all: a process and
    # an attach of its own per window took some 0.25 s a window, beside a
    # timed part of 10 ms.
    import sys

    if len(sys.argv) == 8 and sys.argv[1] == "open":
        sock, session, name, folder, text, command = sys.argv[2:]
        outputs = PaneOutputs(sock, None, session)
        ms = outputs.open_window(name, folder, command, text)
        outputs.close()
        print("%.2f" % (ms if ms is not None else 120000))
    elif len(sys.argv) >= 9 and sys.argv[1] == "turns" and sys.argv[7].isdigit():
        sock, session, name, folder, text, rounds = sys.argv[2:8]
        commands = sys.argv[8:]
        outputs = PaneOutputs(sock, None, session)
        times = [[] for _ in commands]
        for turn in range(int(rounds)):
            order = range(len(commands)) if turn % 2 == 0 else reversed(range(len(commands)))
            for i in order:
                ms = outputs.open_window(name, folder, commands[i], text)
                times[i].append("%.2f" % (ms if ms is not None else 120000))
                outputs.close_window()
        outputs.close()
        for row in times:
            print(" ".join(row))
    else:
        sys.exit("usage: pane_outputs.py open SOCK SESSION NAME FOLDER TEXT COMMAND\n"
                 "       pane_outputs.py turns SOCK SESSION NAME FOLDER TEXT ROUNDS COMMAND...")
