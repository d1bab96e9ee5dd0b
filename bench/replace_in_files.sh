#!/bin/sh
# Replacing foo with bar in a tree of files, plan to last write: the replace
# of Alt+R (bench/replace/replace_driver.cpp: the plan, then the apply of
# every change with its backups, synced) next to `sed -i`, in the same
# rounds (one run of each in turn, medians). Each turn starts from a fresh
# copy of the tree, made outside the timing. Builds the release driver
# first. Not run in CI.
#
#   sh bench/replace_in_files.sh [--dir DIR] [--files N] [--runs N] [--before DRIVER]
#
# --dir    where the tree goes (default: /dev/shm when it is there, else
#          $TMPDIR or /tmp)
# --files  files of 4 KiB with one foo each, a thousand to a folder (default
#          10000; at most 20000, the changes one plan holds)
# --runs   timed runs per command (default 5)
# --before another build of the driver (an older one, kept aside), timed in
#          the same rounds and shown on a line of its own
#
# Goal: no slower than sed -i.
#
# Measured 2026-12-15 on a shared machine under a load of about 20 (Debian
# 12, 8 CPUs), 10,000 files on /dev/shm, 5 runs each:
#   quendral replace 543 ms   sed -i 276 ms   (1.96 x: not met)
# In a run of its own the replace before these changes took 659 ms against
# 552 ms after and sed's 313 ms (medians of 5, interleaved).
# Measured again later the same day, load about 12: 836 ms against sed's
# 338 ms (2.47 x, not met); the two drivers before and after the cut to
# some 20 calls a file (no fchmod when the new file is made with its bits,
# the folder looked at once for inherited attributes, no getpid, no status
# after the rename) ran within the noise of each other (medians of 7,
# interleaved: 548 and 665 ms, then 576 and 591 ms).
# Each file is now looked at, opened and read once by the plan and once by
# the apply; the apply keeps the old file as a second name in the backup
# folder (a copy only on another disk), writes the new bytes beside it and
# renames them over it, with one syncfs per batch before the renames and one
# after. About six parts in ten are still the system's calls (some 20 a
# file against sed's dozen: the plan's and the apply's reads, the checks
# before the rename, the undo's unlink).
# Measured 2026-12-16 under a load of 10 to 13, the driver before and after
# the changes below and sed in one run (15 rounds, interleaved): 665 ms,
# 560 ms and sed's 365 ms (1.82 x and 1.54 x: not met); processor time
# (perf stat) some 700 to 820 ms before, 640 to 750 ms after, sed's 290 ms;
# context switches some 25,000 before, 150 after. Profiled, six threads
# taking turns at one folder's lock (making, linking and renaming names
# there) were no faster than one, and the work pool's threads spun between
# batches. Now a folder's files go to one thread and the folders of a batch
# (up to 4096 files, no descriptor held per file) side by side, on threads
# started for the batch and ended with it; the backup is linked through the
# open descriptor (AT_EMPTY_PATH) instead of its link in /proc, some 7 us a
# file less; a file's old and new bytes are hashed in one wide pass; the
# backups are dropped by name in their open folder. Left: the same 20 calls
# a file (statx 6, openat 3, close 3, read 2, flistxattr 2, write, linkat,
# renameat, unlinkat), since the plan and the apply each read the file and
# the checks before the rename stay; under load the processor time decides.
# Measured 2026-12-16 again, the driver before and after the changes below
# and sed in one run: under a load of about 9 (3 rounds, interleaved) 480 ms,
# 360 ms and sed's 290 ms (1.24 x); under a load of 20 (15 rounds) 962 ms,
# 825 ms and sed's 436 ms (1.9 x: not met); processor time 712 and 614 ms,
# sed's 302 ms. Now a file its folder's listing calls one is looked at only
# through its open descriptor (10,000 status calls a pass less, all of them
# on the walking thread); the backups lie on shelves of the backup folder,
# one for the files of each folder (links into one folder, and their
# removals, waited on one another), and are removed shelf by shelf side by
# side; a large folder's files are cut into pieces of a share so that no
# thread is left with a whole folder while the others wait. Left: 18 calls a
# file and twice sed's processor time (the plan's read and hash, the link
# and removal of the backup, the checks before the rename).
# Profiled 2026-12-16 (perf, Release): BLAKE3 took 14 parts in a hundred of
# the processor time, a 4 KiB file's four chunks filling a quarter of the
# widest lanes; the system's calls 57 (openat 13, renameat 8, unlinkat 8,
# linkat 4, statx 4). Now the plan hashes the small files of a piece four
# together and the apply two files' old and new bytes together (BLAKE3 down
# to 7 parts); no path is made per entry (a name in its open folder, a path
# only for a planned file or one left out); the text of a UTF-8 file is its
# bytes, not a copy; the renames are synced by the next batch's sync and
# once after the last. Two runs of this script with --before (5 rounds,
# load 12 to 13): 264 ms against sed's 306 ms (0.86 x) and the driver
# before at 355 ms (1.16 x); then 301 ms against 258 ms (1.17 x) and 372 ms
# (1.44 x). Processor time (time, 3 rounds interleaved, load about 11):
# 550 to 680 ms before, 460 to 510 ms after, sed's 210 to 250 ms. Left: the
# system's calls are two thirds of it, the same 18 a file against sed's
# dozen (the plan's open, look, read and close of every file, the link and
# removal of the backup, the look before the rename).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
[ -d /dev/shm ] && dir=/dev/shm
files=10000
runs=5
before=
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --before) before=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_replace_driver
driver="$here/build/bench/bench/quendral_replace_driver"

scratch=$(mktemp -d "$dir/quendral-replace-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir "$scratch/tmp"
chmod 700 "$scratch/tmp"

# The tree's template is made once and kept in the bench cache
# (bench/cached.sh); each turn works on a copy of it.
make_template() {
  python3 - "$1" "$files" <<'PY'
import os, sys
root, files = sys.argv[1], int(sys.argv[2])
# One foo a file: 10,000 files stay below the plan's 20,000 changes.
first = b"a line of text with foo in the middle and more words after it\n"
line = b"a line of text without it in the middle and more words after it\n"
body = (first + line * (4096 // len(line) + 1))[:4096]
for n in range(files):
    folder = os.path.join(root, "d%04d" % (n // 1000))
    if n % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.txt" % n), "wb") as f:
        f.write(body)
PY
}
template=$(cached "replace-template-$files" make_template)

set -- quendral "TMPDIR='$scratch/tmp' '$driver' foo bar '$scratch/tree'" \
  sed "find '$scratch/tree' -type f -exec sed -i 's/foo/bar/g' {} +"
[ -z "$before" ] || set -- "$@" before "TMPDIR='$scratch/tmp' '$before' foo bar '$scratch/tree'"
TURN_PREPARE="rm -rf '$scratch/tree'; cp -a '$template' '$scratch/tree'" take_turns "$runs" "$scratch/times" "$@"

figure_header
figure "replace foo with bar in $files files of 4 KiB (sed -i)" "$(median "$scratch/times.quendral")" \
  "$(median "$scratch/times.sed")" 1 ms ratio 1
[ -z "$before" ] || figure "the same, the driver given by --before" "$(median "$scratch/times.before")" \
  "$(median "$scratch/times.sed")" 1 ms ratio 1
