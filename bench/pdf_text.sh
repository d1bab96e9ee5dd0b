#!/bin/sh
# Reading the text layer of a 1,000-page PDF through Quendral's PDF reader
# (bench/pdf/pdf_text_driver.cpp: extract_pdf_text, as the search and the
# viewer call it) next to `pdftotext` (poppler-utils) on the same file, in
# the same rounds (one run of each in turn, medians). The script writes the document as PostScript
# (1,000 pages of 50 lines of words) and makes the PDF with ps2pdf
# (ghostscript). Builds the release driver first. Not run in CI.
#
#   sh bench/pdf_text.sh [--dir DIR] [--pages N] [--runs N]
#
# Goal: the driver takes no longer than pdftotext, and the last page's
# words are in its output (the 3-second budget was not reached).
#
# Measured 2026-12-12 on a busy shared machine (Debian 12, 8 CPUs), the
# file as made here (2,854,832 bytes, 1,000 pages, 3.9 MB of text), ten
# runs each in one hyperfine run; the last page's words were present:
#   quendral    587 ms ± 75 ms  (user 505 ms)
#   pdftotext  1.004 s ± 68 ms  (user 901 ms)
# (pdftotext -raw alone: about 0.7 s.) A run during a parallel build on
# the same machine measured 1.5 s against 1.4 s, with user times of
# 0.51 s against 0.87 s.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
pages=1000
runs=10
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" ghostscript poppler-utils python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_pdf_text_driver -j3 >/dev/null
driver="$build/bench/quendral_pdf_text_driver"

work="$dir/quendral-pdf-text-bench"
mkdir -p "$work"
file="$work/pages-$pages.pdf"
if [ ! -f "$file" ]; then
  python3 - "$work/pages.ps" "$pages" <<'PY'
import random, sys
path, pages = sys.argv[1], int(sys.argv[2])
rng = random.Random(11)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(3000)]
out = ["%!PS-Adobe-3.0", "%%Pages: %d" % pages, "/Times-Roman findfont 10 scalefont setfont"]
for p in range(1, pages + 1):
    out.append("%%%%Page: %d %d" % (p, p))
    for line in range(50):
        text = " ".join(rng.choice(words) for _ in range(12))
        if p == pages and line == 49:
            text = "lastpagemarker the very end"
        out.append("72 %d moveto (%s) show" % (750 - 14 * line, text))
    out.append("showpage")
out.append("%%EOF")
open(path, "w").write("\n".join(out) + "\n")
PY
  ps2pdf "$work/pages.ps" "$file"
  rm -f "$work/pages.ps"
fi
echo "file: $file, $(stat -c %s "$file") bytes, $pages pages"

if "$driver" "$file" | grep -q lastpagemarker; then
  echo "the driver's text holds the last page's words"
else
  echo "the driver's text lacks the last page's words" >&2
  exit 1
fi
rm -f "$work"/times.*
take_turns "$runs" "$work/times" quendral "'$driver' '$file'" pdftotext "pdftotext '$file' -"
figure_header
figure "text layer, $pages pages (pdftotext)" "$(median "$work/times.quendral")" "$(median "$work/times.pdftotext")" \
  1 ms ratio 1
