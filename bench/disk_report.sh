#!/bin/sh
# `quendral --disk` over a cache folder of 200,000 files (most in previews/,
# the rest in peek/ and clamav/) against `du -s` of that folder, taking
# turns. Goal: at most 1.2 times du's time. Not run in CI.
#
#   sh bench/disk_report.sh [--program PATH] [--dir DIR] [--files N] [--rounds N]
#
# --program  the program measured (default: $QUENDRAL, else
#            build/release/app/quendral, which `make build` makes)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/figures.sh"
program=${QUENDRAL:-$root/build/release/app/quendral}
dir=${TMPDIR:-/tmp}
files=200000
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
[ -x "$program" ] || { echo "no program at $program (make build)" >&2; exit 2; }
scratch=$(mktemp -d "$dir/quendral-disk-report.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cache="$scratch/cache/quendral"
mkdir -p "$scratch/home" "$cache/previews" "$cache/peek" "$cache/clamav"
# 1,000 files a folder, each a few bytes.
python3 - "$cache" "$files" <<'PY'
import os, sys
cache, files = sys.argv[1], int(sys.argv[2])
for i in range(files):
    area = "previews" if i % 10 < 8 else ("peek" if i % 10 == 8 else "clamav")
    folder = os.path.join(cache, area, "f%d" % (i // 1000))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "p%d" % i), "w") as out:
        out.write("x" * (i % 50))
PY
out="$scratch/times"
take_turns "$rounds" "$out" \
  quendral "HOME=$scratch/home XDG_CACHE_HOME=$scratch/cache $program --disk >/dev/null" \
  du "du -s $cache >/dev/null"
echo "$files files in the cache folder, $rounds rounds"
figure_header
figure "--disk report (du -s)" "$(median "$out.quendral")" "$(median "$out.du")" 1 ms ratio 1.2
