#!/bin/sh
# The Preview tools rows of all 20 tool kinds (describe_preview_tools, every
# program's version asked at once) next to the same version probes run one
# after another, in one run. Builds the release driver first. Not run in CI.
#
#   sh bench/tools.sh [--fake SECONDS]
#
# --fake  put 26 stand-in programs first on PATH, one per program name of the
#         kinds, each answering its version after SECONDS (such as 0.3), for a
#         machine that has few of the real tools
#
# Goal: the rows take at most the slowest single "--version" + 100 ms.
#
# Prints one line per figure: what, Quendral, peer, ratio, goal, met or not.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

fake=""
while [ $# -gt 0 ]; do
  case "$1" in
    --fake) fake=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_tool_rows_driver >/dev/null
driver="$here/build/bench/bench/quendral_tool_rows_driver"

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
  path=$(command -v "$p" 2>/dev/null) || continue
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

goal=$((slowest + 100))
figure_header
figure "Preview tools rows, 20 kinds (goal: slowest + 100 ms)" \
  "$ours" "$peer" 1 ms "at most" "$goal"
