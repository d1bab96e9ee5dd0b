#!/bin/sh
# The indexer's full pass over an unchanged tree of 100,000 files (roots,
# tool marks, settings echoes all matching, walk, upkeep; no repository)
# beside the text index's re-walk of the same tree (known files, scan, an
# empty reconcile), alternating in the same run for several rounds; prints
# each median and the load average. Goal: the full pass within 10 % of the
# re-walk. Builds the release driver first. Not run in CI.
#
#   sh bench/index_pass.sh [--dir DIR] [--rounds N]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${TMPDIR:-/tmp}
rounds=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
ninja -C "$build" -j2 quendral_text_index_driver >/dev/null
driver="$build/bench/quendral_text_index_driver"
scratch=$(mktemp -d "$dir/quendral-index-pass.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_CACHE_HOME="$scratch/cache"

python3 - "$scratch/tree" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(100000):
    folder = os.path.join(root, 'd%03d' % (i // 200))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'f%d.txt' % i), 'w') as f:
        f.write('word%d and some other words\n' % i)
PY

# Both stores read the tree once; every later run finds it unchanged.
"$driver" "$scratch/tree" "$scratch/walk.db" >/dev/null
"$driver" "$scratch/tree" "$scratch/pass.db" pass >/dev/null
walks="" passes=""
i=0
while [ $i -lt "$rounds" ]; do
  set -- $("$driver" "$scratch/tree" "$scratch/walk.db"); walks="$walks $1"
  set -- $("$driver" "$scratch/tree" "$scratch/pass.db" pass); passes="$passes $1"
  i=$((i + 1))
done
median() { printf '%s\n' $1 | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }
echo "unchanged 100,000 files, $rounds rounds: full pass $(median "$passes") s, re-walk $(median "$walks") s" \
  "(load average $(cut -d' ' -f1-3 /proc/loadavg))"
