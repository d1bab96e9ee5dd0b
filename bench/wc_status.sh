#!/bin/sh
# Speed of the Subversion and CVS panel marks, each beside its yardstick in
# the same rounds (one run of each in turn, medians):
#   - the status of a Subversion working copy of N files (read from
#     .svn/wc.db and the disk) next to `svn status` of the same copy;
#   - the status of a CVS working copy of N files (read from the CVS
#     folders and one file-information call per file) next to
#     `find <wc> -newer <file>`, which makes the same calls and reads nothing.
# A few files of each are changed and a few are new. The driver runs with an
# empty PATH, so it could start neither svn nor cvs. Builds the release
# driver first (bench/vcs/wc_driver.cpp). Not run in CI.
#
#   sh bench/wc_status.sh [--dir DIR] [--files N] [--runs N]
#
# Goals: Subversion marks in no more time than `svn status`; CVS marks in no
# more than 1.2 times the time of the find.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
files=100000
runs=10
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_wc_driver -j 2
driver="$here/build/bench/bench/quendral_wc_driver"

scratch=$(mktemp -d "$dir/quendral-wc-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export HOME="$scratch/home"
mkdir -p "$HOME"

# $files files in folders of 100.
make_files() {
  awk -v n="$files" -v root="$1" 'BEGIN {
    for (i = 0; i < n; i++) {
      d = sprintf("%s/d%04d", root, int(i / 100))
      if (i % 100 == 0) system("mkdir -p " d)
      f = sprintf("%s/f%06d.txt", d, i)
      printf "file %d\n", i > f; close(f)
    }
  }'
}

echo "Making a Subversion working copy of $files files in $scratch/svn" >&2
svnadmin create "$scratch/svn-repo"
make_files "$scratch/svn-import/trunk"
svn import -q -m files "$scratch/svn-import" "file://$scratch/svn-repo"
svn checkout -q "file://$scratch/svn-repo/trunk" "$scratch/svn"
for i in 1 2 3 4 5 6 7 8 9; do
  echo changed >>"$scratch/svn/d0001/f00010$i.txt"
  echo new >"$scratch/svn/d0002/new$i.txt"
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
take_turns 2 "$scratch/warm" quendral "env PATH= '$driver' marks '$scratch/svn'" svn "svn status '$scratch/svn'"
take_turns "$runs" "$scratch/svn-times" \
  quendral "env PATH= '$driver' marks '$scratch/svn'" svn "svn status '$scratch/svn'"

echo "Making a CVS working copy of $files files in $scratch/cvs" >&2
root=":local:$scratch/cvs-repo"
cvs -f -Q -d "$root" init
make_files "$scratch/cvs-import"
(cd "$scratch/cvs-import" && cvs -f -Q -d "$root" import -m files m vendor start)
(cd "$scratch" && cvs -f -Q -d "$root" checkout -d cvs m)
touch -d '2000-01-01' "$scratch/stamp"
for i in 1 2 3 4 5 6 7 8 9; do
  echo changed >>"$scratch/cvs/d0001/f00010$i.txt"
  echo new >"$scratch/cvs/d0002/new$i.txt"
done

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)" >&2
take_turns 2 "$scratch/warm" quendral "env PATH= '$driver' marks '$scratch/cvs'" \
  find "find '$scratch/cvs' -newer '$scratch/stamp'"
take_turns "$runs" "$scratch/cvs-times" \
  quendral "env PATH= '$driver' marks '$scratch/cvs'" find "find '$scratch/cvs' -newer '$scratch/stamp'"

figure_header
figure "Subversion marks, $files files (svn status)" "$(median "$scratch/svn-times.quendral")" \
  "$(median "$scratch/svn-times.svn")" 1 ms ratio 1
figure "CVS marks, $files files (find -newer)" "$(median "$scratch/cvs-times.quendral")" \
  "$(median "$scratch/cvs-times.find")" 1 ms ratio 1.2
