#!/bin/sh
# Loading a large PDF through Quendral's PDF object layer next to
# `qpdf --check` on the same file, in the same rounds (one run of each in
# turn, medians), with the peak memory of each. The script makes the file: 1,000 pages of text in compressed content
# streams (about 50 MB), written again by qpdf with object streams. Builds
# the release driver first (bench/pdf/pdf_load_driver.cpp: load, else
# repair, as a PDF run does). Not run in CI.
#
#   sh bench/pdf_load.sh [--dir DIR] [--pages N] [--runs N]
#
# Goal: the load takes no longer than `qpdf --check`, and its peak memory
# is at most the file's size plus 64 MiB.
#
# Measured 2026-12-12 on a busy shared machine (Debian 12, 8 CPUs), the
# file as made here (50,747,849 bytes, 2,015 objects, object streams), two
# runs each:
#   quendral load   0.09 s, 0.14 s   peak 55,100 KiB (the file + 5 MiB)
#   qpdf --check   19.5 s, 17.7 s    peak 14,500 KiB
# qpdf --check also parses every page's content; the load reads every
# object and expands the object streams, and holds the file once (a 75 MB
# file of the same kind: 0.23 s, peak 78,700 KiB).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
pages=1000
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" qpdf time python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_pdf_load_driver -j3 >/dev/null
driver="$build/bench/quendral_pdf_load_driver"

work="$dir/quendral-pdf-bench"
mkdir -p "$work"
plain="$work/plain.pdf"
file="$work/large-$pages.pdf"
if [ ! -f "$file" ]; then
  python3 - "$plain" "$pages" <<'PY'
import random, sys, zlib
path, pages = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(5000)]
objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 3: b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}
kids = []
for p in range(pages):
    page, content = 4 + 2 * p, 5 + 2 * p
    kids.append(b"%d 0 R" % page)
    lines = [b"BT /F1 9 Tf 36 780 Td 11 TL"]
    # Text and positions that compress about as well as real pages: some
    # 50 KB per page once deflated.
    while sum(len(l) for l in lines) < 100000:
        lines.append(b"(%s) Tj %d %d Td" % (" ".join(rng.choice(words) for _ in range(12)).encode(),
                                             rng.randint(-999, 999), rng.randint(-999, 999)))
    data = zlib.compress(b"\n".join(lines) + b"\nET", 6)
    objects[page] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % content
    objects[content] = b"<< /Length %d /Filter /FlateDecode >>\nstream\n" % len(data) + data + b"\nendstream"
objects[2] = b"<< /Type /Pages /Count %d /Kids [%s] >>" % (pages, b" ".join(kids))
out = bytearray(b"%PDF-1.7\n")
offsets = {}
for n in sorted(objects):
    offsets[n] = len(out)
    out += b"%d 0 obj\n" % n + objects[n] + b"\nendobj\n"
xref = len(out)
size = max(objects) + 1
out += b"xref\n0 %d\n0000000000 65535 f \n" % size
for n in range(1, size):
    out += b"%010d 00000 n \n" % offsets[n]
out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, xref)
open(path, "wb").write(out)
PY
  qpdf --object-streams=generate "$plain" "$file"
  rm -f "$plain"
fi
size=$(stat -c %s "$file")
echo "file: $file, $size bytes, $pages pages, object streams"

# One run of a command: wall seconds and peak RSS in KiB.
measure() {
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  cat "$work/time.txt"
}

: >"$work/quendral"; : >"$work/qpdf"
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  if [ $((i % 2)) -eq 1 ]; then
    measure "$driver" "$file" >>"$work/quendral"; measure qpdf --check "$file" >>"$work/qpdf"
  else
    measure qpdf --check "$file" >>"$work/qpdf"; measure "$driver" "$file" >>"$work/quendral"
  fi
done
figure_header
figure "load, $pages pages (qpdf --check)" "$(median "$work/quendral" 1)" "$(median "$work/qpdf" 1)" 1 s ratio 1
figure "peak resident, the load (qpdf --check)" "$(median "$work/quendral" 2)" "$(median "$work/qpdf" 2)" \
  1024 MiB "at most" "$(awk -v s="$size" 'BEGIN { printf "%.1f", s / 1048576 + 64 }')"
