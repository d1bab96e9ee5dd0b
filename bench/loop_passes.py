"""The run loop's passes as a benchmark build logs them.

A program started with QUENDRAL_SLOW_PASS_MS=1 and QUENDRAL_SLOW_PASS_LOG
writes a line for every pass of its run loop of 1 ms or more: "slow pass
N ms at S s (W ms from the wait to the next, ...): what it did", N the
loop's processor time, W the time the pass took, S on the monotonic clock.
The benches that drive the program through tmux import this with bench/ on
their module path (as program_settled).
"""

import re

NONE = "none of 1 ms or more"


def longest(log, t0, t1):
    """The longest pass that began between t0 and t1, by processor time and
    by wall time: two (N, W, what it did) triples."""
    by_work, by_wall = (0, 0, NONE), (0, 0, NONE)
    try:
        with open(log) as f:
            lines = f.read().splitlines()
    except FileNotFoundError:
        lines = []
    for line in lines:
        m = re.match(r"slow pass (\d+) ms at ([\d.]+) s \((\d+) ms from the wait to the next[^)]*\): (.*)", line)
        if not m or not t0 <= float(m.group(2)) <= t1:
            continue
        found = (int(m.group(1)), int(m.group(3)), m.group(4))
        if found[0] > by_work[0]:
            by_work = found
        if found[1] > by_wall[1]:
            by_wall = found
    return by_work, by_wall
