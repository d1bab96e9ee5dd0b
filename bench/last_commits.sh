#!/bin/sh
# Speed of the last commit of every entry of a folder next to git itself, in
# the same rounds (one run of each in turn, medians): a folder of 1,000 entries in a repository of 100,000
# commits, each commit changing one of the folder's files, next to
#   - one `git log -n 5000 --name-only` of the folder, the log the last
#     commits are read from at most;
#   - `git log -1 -- <entry>` for each entry in turn, the way a script
#     would ask.
# The driver (bench/vcs/last_commits_driver.cpp) is a program of its own:
# the run also times it doing nothing, and the script prints the figure
# less that start, as a running panel would pay it.
# Builds the release driver first. Not run in CI.
#
#   sh bench/last_commits.sh [--dir DIR] [--entries N] [--commits N] [--runs N]
#
# Goals: no more than one `git log -n 5000 --name-only`, and at least 20
# times faster than `git log -1` for each entry.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
entries=1000
commits=100000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --entries) entries=$2; shift 2 ;;
    --commits) commits=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_last_commits_driver
driver="$here/build/bench/bench/quendral_last_commits_driver"

scratch=$(mktemp -d "$dir/quendral-last-commits-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export GIT_CONFIG_GLOBAL=/dev/null GIT_CONFIG_NOSYSTEM=1

echo "Making $commits commits over $entries files in $scratch/r" >&2
git init -q -b main "$scratch/r"
awk -v n="$commits" -v e="$entries" 'BEGIN {
  for (i = 0; i < n; i++) {
    print "commit refs/heads/main"
    printf "committer Bench <b@example.org> %d +0000\n", 1600000000 + i
    msg = "change " i; print "data " length(msg); print msg
    printf "M 100644 inline f%05d.txt\n", i % e
    text = "version " i "\n"; print "data " length(text); printf "%s", text
  }
}' | git -C "$scratch/r" fast-import --quiet
git -C "$scratch/r" reset -q --hard main
git -C "$scratch/r" commit-graph write --reachable

# Each entry in turn, as a script would ask git.
cat >"$scratch/each.sh" <<SH
cd '$scratch/r' && for f in f*.txt; do git log -1 --format=%h -- "\$f" >/dev/null; done
SH

take_turns "$runs" "$scratch/last" \
  start "'$driver' start '$scratch/r'" \
  quendral "'$driver' '$scratch/r'" \
  log "git -C '$scratch/r' log -n 5000 --name-only >/dev/null" \
  each "sh '$scratch/each.sh'"

# The last commits in a running panel: the driver's run less its start.
ours=$(awk -v a="$(median "$scratch/last.quendral")" -v b="$(median "$scratch/last.start")" 'BEGIN { print a - b }')
figure_header
figure "last commits, $entries entries (git log -n 5000)" "$ours" "$(median "$scratch/last.log")" 1 ms ratio 1
figure "last commits, $entries entries (git log -1 each)" "$ours" "$(median "$scratch/last.each")" 1 ms "at least" 20
