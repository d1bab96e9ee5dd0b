#!/bin/sh
# The text index beside a python3 sqlite3 script, in the same run:
#   1. 20,000 generated text and code files read from an empty store to
#      pending 0 (index-now set), against the script reading the same files
#      into fts5(body, tokenize='unicode61 remove_diacritics 2') in one
#      transaction (WAL, synchronous=NORMAL). Goal: at least its throughput.
#   2. a re-walk of an unchanged tree of 100,000 files (known files, scan,
#      an empty reconcile) against find DIR -printf '%T@ %s %p\n'. Goal: at
#      most twice find's time.
# Builds the release driver first. Not run in CI.
#
#   sh bench/text_index.sh [--dir DIR]     (ROUNDS=N: rounds of the reading, 7)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${TMPDIR:-/tmp}
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
ninja -C "$build" -j2 quendral_text_index_driver >/dev/null
driver="$build/bench/quendral_text_index_driver"
scratch=$(mktemp -d "$dir/quendral-text-index.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export XDG_CACHE_HOME="$scratch/cache"

python3 - "$scratch" <<'PY'
import os, random, sys
root = sys.argv[1]
random.seed(7)
words = [w.strip() for w in open('/usr/share/dict/words')] if os.path.exists('/usr/share/dict/words') else \
    ['alpha', 'beta', 'gamma', 'delta', 'epsilon', 'zeta', 'theta', 'kappa', 'lambda', 'sigma', 'omega', 'index']
def fill(base, count):
    for i in range(count):
        folder = os.path.join(base, 'd%03d' % (i // 200))
        os.makedirs(folder, exist_ok=True)
        if i % 2:
            body = ''.join('int f%d(int x) {\n    return x * %d; /* %s */\n}\n' % (j, j, random.choice(words)) for j in range(40))
            name = 'f%d.c' % i
        else:
            body = '\n'.join(' '.join(random.choice(words) for _ in range(12)) for _ in range(60)) + '\n'
            name = 'f%d.txt' % i
        with open(os.path.join(folder, name), 'w') as f:
            f.write(body)
fill(os.path.join(root, 'texts'), 20000)
fill(os.path.join(root, 'tree'), 100000)
PY

cat > "$scratch/fts.py" <<'PY'
import os, sqlite3, sys, time
root, db = sys.argv[1], sys.argv[2]
start = time.monotonic()
c = sqlite3.connect(db)
c.execute('PRAGMA journal_mode=WAL'); c.execute('PRAGMA synchronous=NORMAL')
c.execute("CREATE VIRTUAL TABLE text USING fts5(body, tokenize='unicode61 remove_diacritics 2')")
c.execute('BEGIN')
for folder, _, names in os.walk(root):
    for n in names:
        with open(os.path.join(folder, n), encoding='utf-8', errors='replace') as f:
            c.execute('INSERT INTO text(body) VALUES (?)', (f.read(),))
c.execute('COMMIT')
print('%.3f' % (time.monotonic() - start))
PY

# Rounds of both, interleaved, each from an empty store; the medians decide.
sync
rounds=${ROUNDS:-7}
: > "$scratch/times"
i=1
while [ "$i" -le "$rounds" ]; do
  rm -f "$scratch"/py.db* "$scratch"/q.db*
  py=$(python3 "$scratch/fts.py" "$scratch/texts" "$scratch/py.db")
  set -- $("$driver" "$scratch/texts" "$scratch/q.db")
  echo "round $i: quendral $1 s (pending $2), python3 sqlite3 fts5 $py s"
  echo "$1 $py" >> "$scratch/times"
  i=$((i + 1))
done
python3 - "$scratch/times" <<'PY'
import statistics, sys
rows = [tuple(map(float, l.split())) for l in open(sys.argv[1])]
ours, py = statistics.median(r[0] for r in rows), statistics.median(r[1] for r in rows)
print("reading 20,000 files, medians: quendral %.3f s, python3 sqlite3 fts5 %.3f s: %.2f x its throughput" % (ours, py, py / ours))
PY

"$driver" "$scratch/tree" "$scratch/tree.db" >/dev/null
set -- $("$driver" "$scratch/tree" "$scratch/tree.db")
rewalk=$1
start=$(date +%s.%N)
find "$scratch/tree" -printf '%T@ %s %p\n' >/dev/null
end=$(date +%s.%N)
echo "re-walk of 100,000 unchanged files: quendral ${rewalk} s, find $(echo "$end - $start" | bc) s"
