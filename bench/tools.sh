#!/bin/sh
# The outside tools, in one run:
# - the Preview tools rows of all 20 tool kinds (describe_preview_tools, every
#   program's version asked at once) next to the same version probes run one
#   after another;
# - the text of a scanned PDF of 30 pages (rendered by pdftoppm, read by
#   tesseract, through the PDF entry) next to pdftoppm and tesseract run by
#   hand with the same arguments, taking turns (medians of --runs rounds).
#   The script makes the scan with Ghostscript: 30 pages of printed lines
#   drawn as outlines, so that no page has a text layer.
# Builds the release drivers first. Not run in CI.
#
#   sh bench/tools.sh [--fake SECONDS] [--runs N] [--pages N]
#
# --fake  put 26 stand-in programs first on PATH, one per program name of the
#         kinds, each answering its version after SECONDS (such as 0.3), for a
#         machine that has few of the real tools
# --runs  rounds of the scan's turns (default 3)
# --pages the scan's pages (default 30)
#
# Goals: the rows take at most the slowest single "--version" + 100 ms; the
# scan's text at most 1.05 x the programs run by hand.
#
# Prints one line per figure: what, Quendral, peer, ratio, goal, met or not.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

fake=""
runs=3
pages=30
while [ $# -gt 0 ]; do
  case "$1" in
    --fake) fake=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_tool_rows_driver quendral_scan_text_driver -j2 >/dev/null
driver="$here/build/bench/bench/quendral_tool_rows_driver"
scan_driver="$here/build/bench/bench/quendral_scan_text_driver"

programs="latexmk tectonic pdflatex typst soffice libreoffice gs gswin64c gxps plantuml d2 svgbob pikchr erd
pandoc duckdb ffmpeg magick kicad-cli ebook-convert gdalinfo openscad whisper-cli stockfish ocrmypdf asciidoctor-pdf"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quendral-tools-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
if [ -n "$fake" ]; then
  for p in $programs; do
    printf '#!/bin/sh\nsleep %s\necho "%s 1.2.3"\n' "$fake" "$p" >"$scratch/$p"
    chmod 755 "$scratch/$p"
  done
  PATH="$scratch:$PATH"
  export PATH
fi

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

# The peer: each found program's version probe, one after another, as the
# rows ask it (at the lowest priority, "-version" for ffmpeg and plantuml).
slowest=0
total_start=$(now_ms)
found=0
for p in $programs; do
  # The rows look for the chess engine in /usr/games too, where Debian puts
  # stockfish, off many PATHs: so does the peer, or the slowest probe could
  # be one the rows make alone.
  path=$(command -v "$p" 2>/dev/null) ||
    { [ "$p" = stockfish ] && [ -x /usr/games/stockfish ] && path=/usr/games/stockfish; } || continue
  found=$((found + 1))
  flag=--version
  case "$p" in ffmpeg | plantuml) flag=-version ;; esac
  start=$(now_ms)
  timeout 5 nice -n 19 "$path" "$flag" >/dev/null 2>&1 || true
  took=$(($(now_ms) - start))
  [ "$took" -gt "$slowest" ] && slowest=$took
done
peer=$(($(now_ms) - total_start))

set -- $("$driver")
ours=$1
echo "programs found: $found (the driver found $3)" >&2

figure_header
figure "Preview tools rows of 20 kinds (probes in turn)" "$ours" "$peer" 1 ms "at most" $((slowest + 100))

# The scan: --pages pages of three printed lines each.
tesseract=$(command -v tesseract 2>/dev/null) || tesseract=""
pdftoppm=$(command -v pdftoppm 2>/dev/null) || pdftoppm=""
gs=$(command -v gs 2>/dev/null) || gs=""
if [ -z "$tesseract" ] || [ -z "$pdftoppm" ] || [ -z "$gs" ]; then
  figure "text of a $pages-page scan (pdftoppm, tesseract)" "" "" 1000 s ratio 1.05
  exit 0
fi
ps="$scratch/scan.ps"
printf '%%!PS\n<< /PageSize [595 842] >> setpagedevice\n/Helvetica findfont 14 scalefont setfont\n' >"$ps"
page=1
while [ $page -le "$pages" ]; do
  printf '72 760 moveto (Page %d of the quarterly report on orchard yields.) show\n' $page >>"$ps"
  printf '72 730 moveto (Apples, pears and quinces were picked in the northern rows.) show\n' >>"$ps"
  printf '72 700 moveto (The cider press ran for three days without a stop.) show showpage\n' >>"$ps"
  page=$((page + 1))
done
scan="$scratch/scan.pdf"
"$gs" -q -dSAFER -sDEVICE=pdfwrite -dNoOutputFonts -o "$scan" "$ps"
languages=$("$scan_driver" --languages)
# tesseract's OpenMP threads wait for each other spinning, which on a busy
# machine can take minutes a page (bench/searchable.sh): both sides read
# with one thread.
export OMP_THREAD_LIMIT=1
# By hand, as the PDF entry runs them: at the lowest priority, the pages in
# a temporary folder, read in the order of their names.
by_hand="d=\$(mktemp -d '$scratch/hand-XXXXXX') && nice -n 19 '$pdftoppm' -r 200 -gray -png -l $pages '$scan' \"\$d/page\" &&
  for f in \$(ls \"\$d\" | sort); do nice -n 19 '$tesseract' \"\$d/\$f\" stdout -l '$languages' --psm 3; done; rm -rf \"\$d\""
take_turns "$runs" "$scratch/times" quendral "'$scan_driver' '$scan'" by_hand "$by_hand"
figure "text of a $pages-page scan (pdftoppm, tesseract)" "$(median "$scratch/times.quendral")" \
  "$(median "$scratch/times.by_hand")" 1000 s ratio 1.05
