#!/bin/sh
# The indexer's full pass over an unchanged tree of 100,000 files (roots,
# tool marks, settings echoes all matching, walk, upkeep; no repository)
# beside the text index's re-walk of the same tree (known files, scan, an
# empty reconcile), alternating in the same run for several rounds; prints
# each median. Goal: the full pass within 10 % of the re-walk. Builds the
# release driver first. Not run in CI.
#
#   sh bench/index_pass.sh [--dir DIR] [--rounds N] [--files N]   (100000 files)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/figures.sh"
dir=${TMPDIR:-/tmp}
rounds=5
files=100000
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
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

python3 - "$scratch/tree" "$files" <<'PY'
import os, sys
root = sys.argv[1]
for i in range(int(sys.argv[2])):
    folder = os.path.join(root, 'd%03d' % (i // 200))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'f%d.txt' % i), 'w') as f:
        f.write('word%d and some other words\n' % i)
PY

# Both stores read the tree once; every later run finds it unchanged.
"$driver" "$scratch/tree" "$scratch/walk.db" >/dev/null
"$driver" "$scratch/tree" "$scratch/pass.db" pass >/dev/null
: >"$scratch/walks"; : >"$scratch/passes"
walk() { set -- $("$driver" "$scratch/tree" "$scratch/walk.db"); echo "$1" >>"$scratch/walks"; }
pass() { set -- $("$driver" "$scratch/tree" "$scratch/pass.db" pass); echo "$1" >>"$scratch/passes"; }
# Who goes first changes every round, so that neither always finds the
# tree as the other left it in the caches.
i=0
while [ $i -lt "$rounds" ]; do
  if [ $((i % 2)) = 0 ]; then walk; pass; else pass; walk; fi
  i=$((i + 1))
done
figure_header
figure "full pass, $files unchanged files (re-walk)" "$(median "$scratch/passes")" "$(median "$scratch/walks")" \
  1 s ratio 1.1
