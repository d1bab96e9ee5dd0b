#!/bin/sh
# Speed of the git places next to git itself, each pair in the same rounds
# (one run of each in turn, medians):
#   - panel marks (the status of a work tree) of a repository of 100,000
#     files, next to `git status --porcelain` of the same work tree: the
#     driver's run less its start, as for the first screen below;
#   - the first screen (50 rows) of "@history" of a repository of 100,000
#     commits with a commit-graph file, next to `git log --oneline | head -50`;
#     then the same without the commit-graph file, reported only (git's
#     --date-order reads the whole history before its first row then).
#     The driver is a program of its own, whose start (loading, linking)
#     a running panel does not pay: the same run times the driver doing
#     nothing, and the script prints the marks and the first screen less
#     that start beside git's median.
# Builds the release driver first (bench/vcs/git_driver.cpp). Not run in CI.
#
#   sh bench/git_places.sh [--dir DIR] [--files N] [--commits N] [--runs N]
#
# Goals: marks in no more than 1.1 times the time of `git status
# --porcelain`; the first screen of a history with a commit-graph in no more
# time than `git log --oneline | head -50`.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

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
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh"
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

take_turns "$runs" "$scratch/marks" \
  start "'$driver' start '$scratch/files'" \
  quendral "'$driver' marks '$scratch/files'" git "git -C '$scratch/files' status --porcelain"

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

take_turns "$runs" "$scratch/graph" \
  start "'$driver' start '$scratch/history/@history'" \
  quendral "'$driver' first-screen '$scratch/history/@history'" \
  git "git -C '$scratch/history' log --oneline | head -50"

rm -rf "$scratch/history/.git/objects/info/commit-graph" "$scratch/history/.git/objects/info/commit-graphs"
take_turns "$runs" "$scratch/plain" \
  start "'$driver' start '$scratch/history/@history'" \
  quendral "'$driver' first-screen '$scratch/history/@history'" \
  git "git -C '$scratch/history' log --oneline | head -50"

# The marks and the first screen in a running panel: the driver's run less
# its start.
less_start() { awk -v a="$(median "$1.quendral")" -v b="$(median "$1.start")" 'BEGIN { print a - b }'; }
figure_header
figure "panel marks, $files files (git status)" "$(less_start "$scratch/marks")" \
  "$(median "$scratch/marks.git")" 1 ms ratio 1.1
figure "@history first screen, graph (git log)" "$(less_start "$scratch/graph")" \
  "$(median "$scratch/graph.git")" 1 ms ratio 1
figure "@history first screen, no graph (git log)" "$(less_start "$scratch/plain")" \
  "$(median "$scratch/plain.git")" 1 ms none 0
