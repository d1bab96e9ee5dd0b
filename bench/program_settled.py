"""Waiting for a program in a bench's pane to be done with what it was given.

The benches that drive a program through tmux import it with bench/ on
their module path (as pane_outputs): `settle(pid)` returns once the process
has used no processor time for `window` seconds, longer than the program's
150 ms batching of changes, and at most after `limit` seconds.
"""

import time


def ticks(pid):
    """The process's user and system clock ticks, None once it has ended."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    except (OSError, IndexError, ValueError):
        return None


def settle(pid, window=0.5, limit=10.0):
    # Looked at every fifth of the window: looked at once a window, a
    # process that stopped just after a look was seen still only a whole
    # window later, up to twice the window.
    t0 = time.monotonic()
    last, since = -1, t0
    while time.monotonic() - t0 < limit:
        now = ticks(pid)
        if now is None:
            return
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= window:
            return
        time.sleep(window / 5)
