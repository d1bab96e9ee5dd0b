#!/bin/sh
# Alt+Enter on pictures, as a person sees it: the properties list a PCX's
# size and palette, a Photoshop document's layers and colours and a TIFF's
# pages, a comic book its pages, and nothing of the kind for a PNG that is
# named as a Photoshop document. The program runs in a private tmux server with its own HOME and
# XDG folders.
#   sh tests/picture_facts_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=pictures
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch picture-facts
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

# The headers, byte by byte.
python3 - "$scratch/files" <<'PY'
import struct, sys
d = sys.argv[1] + "/"
pcx = bytearray(128)
pcx[0], pcx[1], pcx[2], pcx[3] = 10, 5, 1, 8
struct.pack_into("<HHHH", pcx, 4, 0, 0, 319, 199)
pcx[65] = 1
struct.pack_into("<H", pcx, 66, 320)
open(d + "screen.pcx", "wb").write(bytes(pcx))
psd = b"8BPS" + struct.pack(">H", 1) + bytes(6) + struct.pack(">HIIHH", 3, 20, 30, 8, 3) + bytes(12) + bytes(2)
open(d + "flat.psd", "wb").write(psd)
tiff = b"II" + struct.pack("<HI", 42, 8)
for page, nxt in ((0, 8 + 54), (1, 0)):
    tiff += struct.pack("<H", 4)
    for tag, value in ((256, 64), (257, 48), (262, 2), (277, 3)):
        tiff += struct.pack("<HHII", tag, 3, 1, value)
    tiff += struct.pack("<I", nxt)
open(d + "scan.tif", "wb").write(tiff)
open(d + "photo.psd", "wb").write(b"\x89PNG\r\n\x1a\n" + bytes(40))
import zipfile
with zipfile.ZipFile(d + "story.cbz", "w") as book:
    for name in ("01.png", "02.JPG", "extra/03.webp", "ComicInfo.xml"):
        book.writestr(name, b"x")
PY

shows() { screen | grep -qE -- "$1"; }
# Starts the program on a file and presses Alt+Enter on it.
properties() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t pictures >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s pictures -x 160 -y 40 "$program $scratch/files/$1"
  wait_cursor "$1"
  tmux -L "$sock" send-keys -t pictures M-Enter
}

properties screen.pcx
wait_for "Size in pixels +320 × 200"
wait_for "Colours +256 colours from a palette"
properties flat.psd
wait_for "Layers +0"
wait_for "Colours +RGB, 8 bits per channel"
properties scan.tif
wait_for "Pages +2"
properties story.cbz
wait_for "Pages +3"
properties photo.psd
wait_for "Modified|Owner|Mode"
if shows "Size in pixels|Layers"; then
  echo "a PNG named .psd was described as a Photoshop document" >&2
  exit 1
fi
fail_on_slow_passes
echo "Alt+Enter shows what a picture's header tells"
