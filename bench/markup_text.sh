#!/bin/sh
# Converting a large web page to text through Quendral's HTML reader (as
# the indexer reads it: a sink with a consumer, the text streamed out) next
# to Debian's html2text (`html2text -nobs`) on the same file, in the same
# rounds (one run of each in turn, medians), with the peak memory of each. The script makes the page: about
# 100 MB of paragraphs, tables, links with note numbers, comments, scripts
# and character references. Builds the release driver first
# (bench/extract/markup_text_driver.cpp). All output is discarded. Not run
# in CI.
#
#   sh bench/markup_text.sh [--dir DIR] [--mb N] [--runs N]
#
# Goal: at most one tenth of html2text's time, peak memory at most 32 MiB.
#
# Measured 2026-12-13 on a busy shared machine (Debian 12, 8 CPUs), the
# page as made here (100,000,153 bytes), three runs each, CPU seconds:
#   quendral text  0.45 to 0.60 s   peak 4,028 to 4,284 KiB
#   html2text      15.18 to 17.48 s peak 758,300 KiB
# About one thirtieth of html2text's time.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
mb=100
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --mb) mb=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" html2text time bc python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_markup_text_driver -j2 >/dev/null
driver="$build/bench/quendral_markup_text_driver"

work="$dir/quendral-markup-bench"
mkdir -p "$work"
file="$work/page-${mb}mb.html"
if [ ! -f "$file" ]; then
  python3 - "$file" "$mb" <<'PY'
import random, sys
path, mb = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(5000)]
def sentence(n):
    return " ".join(rng.choice(words) for _ in range(n))
with open(path, "w", encoding="utf-8") as out:
    out.write("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Bench page</title>"
              "<style>p { margin: 0 }</style></head><body>\n")
    written = 0
    n = 0
    while written < mb * 1000000:
        n += 1
        block = ("<h2>Section %d</h2>\n<p>%s <b>%s</b> &amp; %s<sup>%d</sup> caf&eacute; &#8212; %s</p>\n"
                 "<table><tr><td>%s</td><td>%d</td></tr><tr><td>%s</td><td>%d</td></tr></table>\n"
                 "<ul><li><a href=\"#n%d\">%s</a></li><li>%s</li></ul><!-- %s -->\n"
                 "<script>var x%d = %d < %d;</script>\n"
                 % (n, sentence(20), sentence(3), sentence(15), n % 99, sentence(10),
                    sentence(2), n, sentence(2), n * 7, n, sentence(4), sentence(6), sentence(5), n, n, n + 1))
        out.write(block)
        written += len(block)
    out.write("</body></html>\n")
PY
fi
size=$(stat -c %s "$file")
echo "file: $file, $size bytes"

# One run of a command: wall seconds, CPU seconds (user + system) and peak
# RSS in KiB. On a shared machine the CPU seconds are the steadier figure.
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  set -- $(cat "$work/time.txt")
  echo "$1 $(echo "$2 + $3" | bc) $4"
}

: >"$work/quendral"; : >"$work/html2text"
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  if [ $((i % 2)) -eq 1 ]; then
    measure "$driver" "$file" >>"$work/quendral"; measure html2text -nobs "$file" >>"$work/html2text"
  else
    measure html2text -nobs "$file" >>"$work/html2text"; measure "$driver" "$file" >>"$work/quendral"
  fi
done
figure_header
figure "web page to text, $mb MB (html2text)" "$(median "$work/quendral" 1)" "$(median "$work/html2text" 1)" \
  1 s ratio 0.1
figure "the same, CPU seconds (html2text)" "$(median "$work/quendral" 2)" "$(median "$work/html2text" 2)" \
  1 s ratio 0.1
figure "peak resident (html2text)" "$(median "$work/quendral" 3)" "$(median "$work/html2text" 3)" \
  1024 MiB "at most" 32
