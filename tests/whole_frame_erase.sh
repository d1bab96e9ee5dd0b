#!/bin/sh
# The first screen as a person meets it in tmux, whose erase fills with the
# background in use: the program erases each row in the panels' blue from
# its first long run of blanks on and writes only what is not a blank of
# it. Started as inside GNU screen (STY set), whose erase does not, it
# writes every cell. Both screens show the
# same characters on the same backgrounds, cell by cell, and the erased
# one took under three quarters of the bytes.
#   sh tests/whole_frame_erase.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=erase
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch erase
mkdir -p "$scratch/files/a folder"
for name in alpha.txt beta.md "gamma delta.csv"; do printf 'x\n' >"$scratch/files/$name"; done

# start WINDOW ENV...: the program in a window of its own, its output
# recorded from its first byte (the window waits for the recording).
start() {
  window=$1
  shift
  tmux -L "$sock" new-window -d -t erase -n "$window" \
    "while [ ! -e '$scratch/go-$window' ]; do sleep 0.05; done; exec env $* '$program' '$scratch/files' '$scratch/home'"
  tmux -L "$sock" pipe-pane -o -t "erase:$window" "cat >'$scratch/bytes-$window'"
  : >"$scratch/go-$window"
  pane="erase:$window" wait_for "gamma delta.csv"
  pane="erase:$window" wait_for "alpha.txt"
}

tmux -L "$sock" -f /dev/null new-session -d -s erase -x 160 -y 50 "sleep 100000"
start tmux TERM=tmux-256color
start screen TERM=screen-256color STY=4242.pts-0.host TMUX=
# The screens settled: every folder's size measured (shown where "SUB-DIR"
# stood until then: a busy machine may take longer than a second to it),
# and the clock drawn.
for window in tmux screen; do pane="erase:$window" wait_gone "SUB-DIR"; done
sleep 1
for window in tmux screen; do tmux -L "$sock" capture-pane -e -p -t "erase:$window" >"$scratch/shown-$window"; done

python3 - "$scratch" <<'PY'
import re, sys
scratch = sys.argv[1]

def cells(path):
    """Each row of a capture as (character, background) pairs (a capture
    states a change of attributes where it happens, rows going on in the
    attributes the row before ended in)."""
    rows, bg = [], "default"
    for line in open(path, encoding="utf-8").read().split("\n")[:50]:
        row = []
        for part in re.split(r"(\x1b\[[0-9;]*m)", line):
            if part.startswith("\x1b["):
                codes = [int(c) if c else 0 for c in part[2:-1].split(";")]
                i = 0
                while i < len(codes):
                    c = codes[i]
                    if c == 0 or c == 49:
                        bg = "default"
                    elif 40 <= c <= 47 or 100 <= c <= 107:
                        bg = str(c)
                    elif c in (38, 48):
                        n = 4 if codes[i + 1] == 2 else 2
                        if c == 48:
                            bg = ",".join(map(str, codes[i + 1:i + 1 + n]))
                        i += n
                    i += 1
            else:
                row += [(ch, bg) for ch in part]
        rows.append(row)
    return rows

erased, every = cells(f"{scratch}/shown-tmux"), cells(f"{scratch}/shown-screen")
for y, (a, b) in enumerate(zip(erased, every)):
    # A capture leaves out the blanks at a row's end in the default background.
    width = max(len(a), len(b))
    a += [(" ", "default")] * (width - len(a))
    b += [(" ", "default")] * (width - len(b))
    for x, (p, q) in enumerate(zip(a, b)):
        if p != q:
            sys.exit(f"row {y}, column {x}: {p} after the erase, {q} cell by cell")
blue = "2,0,0,170"
if not any(bg == blue and ch == " " for row in erased for ch, bg in row):
    sys.exit("no blank of the panels' blue on the screen")

tmux_bytes = open(f"{scratch}/bytes-tmux", "rb").read()
screen_bytes = open(f"{scratch}/bytes-screen", "rb").read()
# The first panel row after the title row: its frame glyph, then the rest
# of the row erased in the blue the glyph was written in.
if b"\x1b[2;1H\xe2\x95\x91\x1b[K" not in tmux_bytes or b"\x1b[2J" in tmux_bytes:
    sys.exit("the first frame in tmux did not erase its rows in the panels' blue")
if b"\x1b[K" in screen_bytes or b"\x1b[2J" in screen_bytes:
    sys.exit("inside GNU screen the program erased")
if len(tmux_bytes) * 4 >= len(screen_bytes) * 3:
    sys.exit(f"{len(tmux_bytes)} bytes after the erase, {len(screen_bytes)} cell by cell")
PY
