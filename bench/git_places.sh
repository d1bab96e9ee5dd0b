#!/bin/sh
# Speed of the git places next to git itself, each pair in one hyperfine run:
#   - panel marks (the status of a work tree) of a repository of 100,000
#     files, next to `git status --porcelain` of the same work tree;
#   - the first screen (50 rows) of "@history" of a repository of 100,000
#     commits with a commit-graph file, next to `git log --oneline | head -50`;
#     then the same without the commit-graph file, reported only (git's
#     --date-order reads the whole history before its first row then).
#     The driver is a program of its own, whose start (loading, linking)
#     a running panel does not pay: the same run times the driver doing
#     nothing, and the script prints the first screen less that start
#     beside git's median.
# Builds the release driver first (bench/vcs/git_driver.cpp); installs
# hyperfine from Debian when it is missing. Not run in CI.
#
#   sh bench/git_places.sh [--dir DIR] [--files N] [--commits N] [--runs N]
#                          [-- extra hyperfine options]
#
# Goals: marks in no more than 1.1 times the time of `git status
# --porcelain`; the first screen of a history with a commit-graph in no more
# time than `git log --oneline | head -50`.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

dir=${TMPDIR:-/tmp}
files=100000
commits=100000
runs=10
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --commits) commits=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh"
sh "$here/scripts/install-deps.sh" hyperfine python3
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_git_driver
driver="$here/build/bench/bench/quendral_git_driver"

scratch=$(mktemp -d "$dir/quendral-git-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1

# A work tree of $files files in folders of 100, a few of them changed and a
# few new, and its index settled by one status.
echo "Making $files files in $scratch/files" >&2
git init -q -b main "$scratch/files"
awk -v n="$files" 'BEGIN {
  print "commit refs/heads/main"; print "committer Bench <b@example.org> 1600000000 +0000"
  print "data 5"; print "files"
  for (i = 0; i < n; i++) {
    printf "M 100644 inline d%04d/f%06d.txt\n", int(i / 100), i
    text = "file " i "\n"; print "data " length(text); printf "%s", text
  }
}' | git -C "$scratch/files" fast-import --quiet
git -C "$scratch/files" reset -q --hard main
for i in 1 2 3 4 5 6 7 8 9; do
  echo changed >>"$scratch/files/d0001/f00010$i.txt"
  echo new >"$scratch/files/d0002/new$i.txt"
done
git -C "$scratch/files" status --porcelain >/dev/null

hyperfine --warmup 2 --runs "$runs" "$@" \
  --command-name "quendral panel marks ($files files)" "'$driver' marks '$scratch/files'" \
  --command-name "git status --porcelain ($files files)" "git -C '$scratch/files' status --porcelain"

# A history of $commits commits, each changing one of 100 files.
echo "Making $commits commits in $scratch/history" >&2
git init -q -b main "$scratch/history"
awk -v n="$commits" 'BEGIN {
  for (i = 0; i < n; i++) {
    print "commit refs/heads/main"
    printf "committer Bench <b@example.org> %d +0000\n", 1600000000 + i
    msg = "change " i; print "data " length(msg); print msg
    printf "M 100644 inline f%02d.txt\n", i % 100
    text = "version " i "\n"; print "data " length(text); printf "%s", text
  }
}' | git -C "$scratch/history" fast-import --quiet
git -C "$scratch/history" reset -q --hard main
git -C "$scratch/history" commit-graph write --reachable

# Medians of a hyperfine JSON export: each command's, and the first
# screen's less the driver's start, beside git's.
first_screen_figures() {
  python3 - "$1" <<'PY'
import json, statistics, sys
results = json.load(open(sys.argv[1]))["results"]
median = {r["command"]: statistics.median(r["times"]) * 1000 for r in results}
for name, ms in median.items():
    print(f"  {name}: median {ms:.2f} ms")
start = next(ms for name, ms in median.items() if name.startswith("driver start"))
screen = next(ms for name, ms in median.items() if name.startswith("quendral"))
git = next(ms for name, ms in median.items() if name.startswith("git"))
print(f"  first screen in a running panel (less the start): {screen - start:.2f} ms against git's {git:.2f} ms"
      f" ({(screen - start) / git:.2f} x)")
PY
}

hyperfine --warmup 3 --runs "$runs" "$@" --export-json "$scratch/graph.json" \
  --command-name "driver start" "'$driver' start '$scratch/history/@history'" \
  --command-name "quendral @history first screen (commit-graph)" "'$driver' first-screen '$scratch/history/@history'" \
  --command-name "git log --oneline | head -50" "git -C '$scratch/history' log --oneline | head -50"
first_screen_figures "$scratch/graph.json"

rm -rf "$scratch/history/.git/objects/info/commit-graph" "$scratch/history/.git/objects/info/commit-graphs"
hyperfine --warmup 1 --runs "$runs" "$@" --export-json "$scratch/plain.json" \
  --command-name "driver start" "'$driver' start '$scratch/history/@history'" \
  --command-name "quendral @history first screen (no commit-graph)" "'$driver' first-screen '$scratch/history/@history'" \
  --command-name "git log --oneline | head -50 (no commit-graph)" "git -C '$scratch/history' log --oneline | head -50"
first_screen_figures "$scratch/plain.json"
