#!/bin/sh
# Pictures in one run of interleaved turns (one run of each in turn, medians)
# beside the programs that do the same work (bench/pictures/pictures_driver.cpp):
#   a 24-megapixel JPEG through load_picture        vs djpeg (goal: 1.2 times)
#   the same picture as PCX, ILBM and XPM            vs netpbm's pcxtoppm,
#                                                       ilbmtoppm, xpmtoppm (1 time)
#   a 1024 × 768 PNG loaded and written as sixel     vs img2sixel (1 time)
# and those 1024 × 768 pixels turned into kitty escapes and written (PNG,
# Base64, pieces): at most 50 ms. The pictures are made here from one
# 256-colour pattern with netpbm and libjpeg-turbo's cjpeg. Not run in CI.
#
#   sh bench/pictures.sh [--dir DIR] [--runs N] [--sixel-runs N] [--build DIR]
#
# Measured 2026-12-16 (cores 6-7, the machine's load 6 to 9), Release,
# 5 rounds, after picture memory and picture files moved to huge pages:
#   JPEG   290 ms / djpeg 267 ms (1.09; 1.14 in a run of 3 rounds)
#   PCX     68 ms / pcxtoppm 347 ms (0.20)
#   ILBM   207 ms / ilbmtoppm 942 ms (0.22)
#   XPM    292 ms / xpmtoppm 387 ms (0.76; 0.21 in a run of 3 rounds)
#   sixel  287 ms / img2sixel 4327 ms (0.07); kitty escapes 38.7 ms
# On that machine (a virtual one) most of what is left beside the decoding
# is the system clearing the fresh pages of the 96 MB of pixels and of the
# file read, which takes from 10 to 300 ms a run as the host has the memory
# at hand; djpeg and netpbm keep no such block.
# The sanitized Debug build is 1.5 to 3 times slower on the own decoders.
#
# --dir    keep the pictures in DIR/quendral-pictures-bench (default: in
#          ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}/pictures)
# --sixel-runs  turns of the sixel pair (default: --runs); img2sixel takes
#          some 6 s a turn, the rest of a round together about 5
# --build  a build folder configured with -DQUENDRAL_BENCH=ON (the driver is
#          built there); default: a Release build in build/bench
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=""
runs=5
sixel_runs=""
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --sixel-runs) sixel_runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" python3 netpbm libjpeg-turbo-progs libsixel-bin

if [ -z "$build" ]; then
  build="$here/build/bench"
  cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target quendral_pictures_driver -j2 >/dev/null
driver="$build/bench/quendral_pictures_driver"

# The pictures (some 230 MB) are made once and kept with the other benches'
# data, or in --dir.
cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}
work=${dir:+$dir/quendral-pictures-bench}
work=${work:-$cache/pictures}
mkdir -p "$work"
if [ ! -f "$work/big.ppm" ] || [ ! -f "$work/screen.ppm" ]; then
  # A pattern of 256 colours, each row the one above moved along: 6000 × 4000
  # pixels (24 megapixels), and 1024 × 768 for the terminal escapes.
  python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
palette = [bytes(((i * 37) % 256, (i * 91) % 256, (i * 173) % 256)) for i in range(256)]
def picture(path, width, height):
    base = b"".join(palette[(x // 3 + (x * x) // 997) % 256] for x in range(width))
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            k = (y * 37 + (y // 50) * 11) % width * 3
            out.write(base[k:] + base[:k])
picture(work + "/big.ppm", 6000, 4000)
picture(work + "/screen.ppm", 1024, 768)
PY
fi
[ -f "$work/big.jpg" ] || cjpeg -quality 90 "$work/big.ppm" >"$work/big.jpg"
[ -f "$work/big.pcx" ] || ppmtopcx "$work/big.ppm" >"$work/big.pcx" 2>/dev/null
# 24 bits in 24 planes: more than 256 colours are no palette to ppmtoilbm.
[ -f "$work/big.lbm" ] || ppmtoilbm "$work/big.ppm" >"$work/big.lbm" 2>/dev/null
# xpmtoppm reads lines of at most 8,192 bytes: two characters a pixel and
# 4,000 pixels a row, the same picture turned.
[ -f "$work/big.xpm" ] || pamflip -r90 "$work/big.ppm" | ppmtoxpm >"$work/big.xpm" 2>/dev/null
[ -f "$work/screen.png" ] || pnmtopng "$work/screen.ppm" >"$work/screen.png" 2>/dev/null
for f in big.jpg big.pcx big.lbm big.xpm screen.png; do
  "$driver" load "$work/$f" 2>&1 | sed "s|^|$f: |"
done

rm -f "$work"/times.*
# ilbmtoppm and xpmtoppm in the first round only: some 1.6 and 0.6 s a
# run, at 0.16 and 0.23 x of their goals in the tables, where one run
# decides as well as a median (three took 4 s more of the bench); every
# other side takes all the rounds. The rounds after the first are given
# in the reverse order, so that who goes first still changes every round.
take_turns 1 "$work/times" \
  jpeg "'$driver' load '$work/big.jpg' 2>/dev/null" djpeg "djpeg '$work/big.jpg'" \
  pcx "'$driver' load '$work/big.pcx' 2>/dev/null" pcxtoppm "pcxtoppm '$work/big.pcx'" \
  ilbm "'$driver' load '$work/big.lbm' 2>/dev/null" ilbmtoppm "ilbmtoppm '$work/big.lbm' 2>/dev/null" \
  xpm "'$driver' load '$work/big.xpm' 2>/dev/null" xpmtoppm "xpmtoppm '$work/big.xpm'"
[ "$runs" -le 1 ] || take_turns $((runs - 1)) "$work/times" \
  xpm "'$driver' load '$work/big.xpm' 2>/dev/null" ilbm "'$driver' load '$work/big.lbm' 2>/dev/null" \
  pcxtoppm "pcxtoppm '$work/big.pcx'" pcx "'$driver' load '$work/big.pcx' 2>/dev/null" \
  djpeg "djpeg '$work/big.jpg'" jpeg "'$driver' load '$work/big.jpg' 2>/dev/null"
take_turns "${sixel_runs:-$runs}" "$work/times" \
  sixel "'$driver' sixel '$work/screen.png'" img2sixel "img2sixel '$work/screen.png'"
: >"$work/times.kitty"
i=0
while [ "$i" -lt "$runs" ]; do
  "$driver" kitty "$work/screen.png" 2>>"$work/times.kitty" >/dev/null
  i=$((i + 1))
done
figure_header
figure "24-megapixel JPEG loaded (djpeg)" "$(median "$work/times.jpeg")" "$(median "$work/times.djpeg")" 1 ms ratio 1.2
figure "24-megapixel PCX loaded (pcxtoppm)" "$(median "$work/times.pcx")" "$(median "$work/times.pcxtoppm")" 1 ms ratio 1
figure "24-megapixel ILBM loaded (ilbmtoppm)" "$(median "$work/times.ilbm")" "$(median "$work/times.ilbmtoppm")" 1 ms ratio 1
figure "24-megapixel XPM loaded (xpmtoppm)" "$(median "$work/times.xpm")" "$(median "$work/times.xpmtoppm")" 1 ms ratio 1
figure "1024 x 768 as sixel (img2sixel)" "$(median "$work/times.sixel")" "$(median "$work/times.img2sixel")" 1 ms ratio 1
figure "1024 x 768 as kitty escapes, written" "$(median "$work/times.kitty")" "" 1 ms "at most" 50
