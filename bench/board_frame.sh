#!/bin/sh
# The chess board's frame: the board view of a middle-game position drawn
# at sextants into an off-screen 120 x 40 buffer (median of --frames frames,
# timed inside the driver), beside Debian's chafa turning a PNG of the same
# board (the same squares and pieces) into sextant cells of the board's size
# (64 x 32), median of --runs runs. Then the same frame at the pictures
# level of a kitty terminal: the first frame (every piece rendered and sent)
# and the frames after it (placed only). Builds the release driver first.
# Not run in CI.
#
#   sh bench/board_frame.sh [--frames N] [--runs N] [--dir DIR]
#
# --frames  frames drawn by the driver (default 1000)
# --runs    chafa runs, and driver runs whose medians are taken (default 10)
#
# Goal: a frame at most 2 ms, at sextants and with pictures once sent.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
frames=1000
runs=10
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
sh "$here/scripts/install-deps.sh" chafa

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_board_frame_driver
driver="$here/build/bench/bench/quendral_board_frame_driver"

scratch=$(mktemp -d "$dir/quendral-board-frame-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

# A position with pieces on most ranks, so that most squares draw a piece.
echo 'r1bq1rk1/pp2bppp/2n1pn2/3p4/2PP4/2N1PN2/PP2BPPP/R2QKB1R w KQ - 4 9' >"$scratch/board.fen"
size=$("$driver" rgb "$scratch/board.fen" "$scratch/board.rgb")
/usr/bin/python3 - "$scratch/board.rgb" "$scratch/board.png" $size <<'PY'
import struct, sys, zlib
raw, out, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
data = open(raw, "rb").read()
rows = b"".join(b"\0" + data[y * w * 3:(y + 1) * w * 3] for y in range(h))
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
png += chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b"")
open(out, "wb").write(png)
PY

for _ in $(seq "$runs"); do
  "$driver" frames "$scratch/board.fen" "$frames" >>"$scratch/frame.quendral"
  "$driver" pictures "$scratch/board.fen" "$frames" >>"$scratch/pictures.quendral"
done
take_turns "$runs" "$scratch/frame" \
  chafa "chafa --symbols sextant --size 64x32 --colors full --format symbols --animate off '$scratch/board.png'"

figure_header
figure "120 x 40 chess frame at sextants" "$(median "$scratch/frame.quendral")" "$(median "$scratch/frame.chafa" | awk '{ print $1 * 1000 }')" 1000 ms "at most" 2
figure "120 x 40 chess frame, kitty pictures sent" "$(median "$scratch/pictures.quendral" 1)" - 1000 ms - -
figure "120 x 40 chess frame, kitty pictures placed" "$(median "$scratch/pictures.quendral" 2)" - 1000 ms "at most" 2
