"""When a terminal program has written its first frame: the program runs on
a pseudo-terminal of this script's own, of COLUMNS x ROWS, and the
milliseconds from just before its start to the read of its output that
holds TEXT (escape sequences aside) are printed; then it is ended. No
terminal draws the frame, so what is timed is the program's own start and
the writing of its frame, not a terminal's reading of it.

With PTY_FRAME_SAVE naming a file, what the program wrote until then, and
on until it has been quiet for 50 ms (a second at most), is kept in it: the
bytes of its first screen, for a terminal to be timed on alone.

    python3 pty_frame.py COLUMNS ROWS TEXT COMMAND [ARG...]"""

import fcntl
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

columns, rows, text = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3].encode()
command = sys.argv[4:]

master, slave = os.openpty()
fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def take_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


escapes = re.compile(rb"\x1b(\[[0-?]*[ -/]*[@-~]|\][^\x07\x1b]*(\x07|\x1b\\)|[()][0-9A-Za-z]|[=>78])")
start = time.monotonic()
child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, preexec_fn=take_terminal,
                         close_fds=True)
os.close(slave)


def read_piece(wait):
    """What the program wrote next, once it has written within `wait`
    seconds; b"" at its end; None when it wrote nothing meanwhile."""
    if not select.select([master], [], [], wait)[0]:
        return None
    try:
        return os.read(master, 65536)
    except OSError:
        return b""


seen = b""
took = None
while time.monotonic() - start < 120:
    piece = read_piece(1.0)
    if piece is None:
        if child.poll() is not None:
            break
        continue
    if not piece:
        break
    seen += piece
    if text in escapes.sub(b"", seen):
        took = time.monotonic() - start
        break
save = os.environ.get("PTY_FRAME_SAVE")
if save and took is not None:
    until = time.monotonic() + 1
    while time.monotonic() < until:
        piece = read_piece(0.05)
        if not piece:
            break
        seen += piece
    with open(save, "wb") as f:
        f.write(seen)
# Ended, its output read on meanwhile so that no write of its end waits.
child.send_signal(signal.SIGTERM)
end = time.monotonic() + 2
while child.poll() is None and time.monotonic() < end:
    read_piece(0.05)
if child.poll() is None:
    child.kill()
child.wait()
if took is None:
    sys.exit("%s never showed %r" % (command[0], text.decode()))
print("%.3f" % (took * 1000))
