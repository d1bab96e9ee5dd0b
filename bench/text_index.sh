#!/bin/sh
# The text index beside a python3 sqlite3 script, in the same run:
#   1. 20,000 generated text and code files read from an empty store to
#      pending 0 (index-now set), against the script reading the same files
#      into fts5(body, tokenize='unicode61 remove_diacritics 2') in one
#      transaction (WAL, synchronous=NORMAL). Goal: at least its throughput.
#   2. a re-walk of an unchanged tree of 100,000 files (known files, scan,
#      an empty reconcile) against find DIR -printf '%T@ %s %p\n'. Goal: at
#      most twice find's time.
# Each part takes turns with its peer in rounds; the figures are medians.
# Builds the release driver first. Not run in CI.
#
#   sh bench/text_index.sh [--dir DIR] [--texts N] [--files N] [--rounds N]
#                          (20000 texts, 100000 files; rounds: ROUNDS, else 7)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/figures.sh"
. "$root/bench/cached.sh"
dir=${TMPDIR:-/tmp}
texts=20000
files=100000
rounds=${ROUNDS:-7}
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --texts) texts=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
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

# The files are made once and kept in the bench cache (bench/cached.sh):
# both sides only read them.
make_files() {
  python3 - "$1" "$2" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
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
fill(root, count)
PY
}
make_texts() { make_files "$1" "$texts"; }
make_tree() { make_files "$1" "$files"; }
texts_dir=$(cached "text-index-texts-$texts" make_texts)
tree=$(cached "text-index-tree-$files" make_tree)
find "$texts_dir" "$tree" -type f -exec cat {} + >/dev/null  # warm, as files just made are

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
: >"$scratch/times"
i=1
while [ "$i" -le "$rounds" ]; do
  rm -f "$scratch"/py.db* "$scratch"/q.db*
  if [ $((i % 2)) -eq 1 ]; then
    py=$(python3 "$scratch/fts.py" "$texts_dir" "$scratch/py.db")
    set -- $("$driver" "$texts_dir" "$scratch/q.db")
  else
    set -- $("$driver" "$texts_dir" "$scratch/q.db")
    py=$(python3 "$scratch/fts.py" "$texts_dir" "$scratch/py.db")
  fi
  echo "round $i: quendral $1 s (pending $2), python3 sqlite3 fts5 $py s"
  echo "$1 $py" >>"$scratch/times"
  i=$((i + 1))
done

# The re-walk of the unchanged tree and find, in turns.
"$driver" "$tree" "$scratch/tree.db" >/dev/null
: >"$scratch/rewalk"; : >"$scratch/find"
i=1
while [ "$i" -le "$rounds" ]; do
  set -- $("$driver" "$tree" "$scratch/tree.db")
  awk -v s="$1" 'BEGIN { print s * 1000 }' >>"$scratch/rewalk"
  take_turns 1 "$scratch/walk" find "find '$tree' -printf '%T@ %s %p\\n'"
  i=$((i + 1))
done
figure_header
figure "reading $texts files (python3 sqlite3 fts5)" "$(median "$scratch/times" 1)" "$(median "$scratch/times" 2)" \
  1 s ratio 1
figure "re-walk of $files unchanged files (find)" "$(median "$scratch/rewalk")" "$(median "$scratch/walk.find")" \
  1000 s ratio 2
