#!/bin/sh
# Speed of the virus scan next to clamscan run by hand: 10,000 small files
# scanned through the scan's own path (listing, the container runtime, the
# file list on clamscan's standard input, its lines read back) with a
# stand-in runtime on PATH that runs Debian's clamscan as the container
# would, next to `clamscan -r` over the same folder with the same database.
# Both sides take turns in the same rounds, as a plain user (the scan
# refuses root: as root both run through setpriv as nobody). The stand-in
# needs bubblewrap and user namespaces.
# Builds the release driver first (bench/virus_scan/virus_scan_driver.cpp).
# Not run in CI.
#
#   sh bench/viruses.sh [--dir DIR] [--files N] [--runs N]
#
# Goal: at most 1.1 times the time of clamscan by hand.
#
# Measured on a shared machine (Debian 12, 8 CPUs, other builds running),
# ClamAV 1.4.6, 3 runs each:
#   10,000 files   quendral 27.4 s   clamscan 37.5 s   (0.73x)
#    2,000 files   quendral 5.4 s    clamscan 4.1 s    (1.32x)
# clamscan's own time is almost all waiting (user time 0.2 s of 7 s for
# 2,000 files), so the figures swing with the machine's load; the scan's
# own share (listing, the list on standard input, reading the lines back)
# is a small part of either.
# Those runs pulled the image every time (the stand-in gave no size to the
# image check); with the image there, as on every scan after the first, on
# two quiet cores (taskset -c 0,1, load 17 on the other six), 3 runs each:
#   10,000 files   quendral 2.65 s   clamscan 2.26 s   (1.18x)
#    2,000 files   quendral 0.57 s   clamscan 0.48 s   (1.17x)
# The scan's output is now read on the scan's own thread as it arrives and
# its end seen when the output closes (no 20 ms poll), and the rootless
# check and the listing run beside the image check. With a stand-in whose
# "run" only answers "OK" to each name (no clamscan), the whole scan of
# 10,000 files takes 0.05 to 0.2 s on the loaded machine. Then, cores 2-7
# (load 13), 3 runs each, two runs of this script:
#   10,000 files   quendral 12.5 s   clamscan 23.6 s   (0.53x)
#   10,000 files   quendral 12.0 s   clamscan 17.4 s   (0.69x)
# clamscan's command line is the same work either way: per file it makes
# and removes a temporary folder and writes its line (strace: a file list
# and -r differ only in the walk), so the rest is the machine's load.
# The scan container now starts once the image and the user are known, and
# the files are listed while it starts. Where the difference goes, with
# clamscan's temporary folders on a tmpfs for every command (TMPDIR=/dev/shm:
# the shared disk out of the figures), 2,000 files, 60 rounds on two cores,
# medians:
#   clamscan -r                                   186 ms
#   clamscan -r | sed (its lines read as written)  211 ms
#   the stand-in alone, its list from a file      218 ms
#   the scan (before: 236 ms)                     233 ms
# The scan's own part is the two questions to the runtime before the run
# (the image, rootless or not) and the start of the run: clamscan starts
# 20 to 45 ms after the command (perf trace of the process starts) against
# 4 to 9 ms by hand, and the scan ends 3 to 11 ms after clamscan. The rest
# is the stand-in reading clamscan's lines as they are written, as a real
# runtime does too (conmon reads every line the container writes). That
# reading costs more as the shared disk gets busy: with clamscan -r at 1 s
# for 2,000 files, `clamscan -r | cat` took 1.12 times `clamscan -r >file`
# (30 rounds, paired by round) while clamscan -r in a tmux pane took 1.03
# times, and this bench's figure was 1.2 to 1.5 times.
# It was the reading: clamscan writes each file's line as writes of its
# own, and a reader that takes each as it comes is woken for every one, at
# the writer's cost. 2,000 files, 11 rounds on 4 cores, medians:
#   clamscan --file-list=LIST >file                774 ms
#   clamscan --file-list=LIST | cat                927 ms
#   the same, the reader pausing 2 ms after a read  802 ms
# The scan now lets the lines gather that long after each read, and the
# stand-in no longer puts a sed of its own in the way of every line (nor
# one on the list): bubblewrap makes the container, and clamscan reads
# the mounts at their targets, as in a real one. Same machine, 15 runs:
#   old stand-in, the scan reading every line   1.22 and 1.24 x
#   old stand-in, the scan as it is now         1.18 to 1.30 x (its sed
#                                               still read every line)
#   new stand-in, the scan reading every line   1.24 and 1.26 x
#   new stand-in, the scan as it is now         1.04, 1.01 and 1.02 x
#   10,000 files, 5 runs: 3.90 s against 4.25 s  (0.92 x)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
files=10000
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" clamav bubblewrap
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_virus_scan_driver
driver="$here/build/bench/bench/quendral_virus_scan_driver"

scratch=$(mktemp -d "$dir/quendral-viruses-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
chmod 755 "$scratch"
mkdir -p "$scratch/bin" "$scratch/cache/quendral/clamav" "$scratch/home"
# The files are made once and kept in the bench cache (bench/cached.sh);
# each run scans a copy that its scanning user may read.
make_files() {
  i=0
  while [ "$i" -lt "$files" ]; do
    [ $((i % 500)) -ne 0 ] || mkdir -p "$1/d$((i / 500))" || return 1
    printf 'file %d of the benchmark\n' "$i" >"$1/d$((i / 500))/f$i.txt" || return 1
    i=$((i + 1))
  done
}
cp -a "$(cached "virus-files-$files" make_files)" "$scratch/files"
hex=$(printf '%s' 'EICAR-STANDARD-ANTIVIRUS-TEST-FILE' | od -An -tx1 | tr -d ' \n')
db="$scratch/cache/quendral/clamav"
echo "Eicar-Test:0:*:$hex" >"$db/test.ndb"
: >"$db/.updated"
# The stand-in runtime: a run is what a container makes of it, built by
# bubblewrap out of this machine's own programs: new namespaces (no
# network), a root that holds the system's folders, the run's mounts at
# their targets and the host's temporary folder, and the entry point run
# there with the run's standard input and output. The image is there
# already, as on every scan after the first: its size answers the check,
# so no pull runs in the timed scans.
cat >"$scratch/bin/podman" <<'SH'
#!/bin/bash
case "$1 ${2:-}" in
  "info "*) echo false; exit 0 ;;
  "image inspect") echo 245366784; exit 0 ;;
  run\ *) ;;
  *) exit 0 ;;
esac
shift
box=(--unshare-all --die-with-parent --ro-bind /usr /usr --ro-bind /etc /etc --dev /dev --proc /proc
  --bind "${TMPDIR:-/tmp}" /tmp)
for top in /bin /lib /lib64 /sbin; do
  if [ -L "$top" ]; then box+=(--symlink "$(readlink "$top")" "$top"); elif [ -d "$top" ]; then box+=(--ro-bind "$top" "$top"); fi
done
while [ $# -gt 0 ]; do
  case "$1" in
    --mount)
      src="${2#*source=}"; src="${src%%\",target=*}"; tgt="${2#*target=}"; tgt="${tgt%%,*}"
      case "$2" in *,readonly) box+=(--ro-bind "$src" "$tgt") ;; *) box+=(--bind "$src" "$tgt") ;; esac
      shift 2 ;;
    --entrypoint) entry=$2; shift 3; break ;;
    --name|--security-opt|--user|--memory|--pids-limit) shift 2 ;;
    *) shift ;;
  esac
done
exec bwrap "${box[@]}" -- "$entry" "$@"
SH
chmod -R a+rX "$scratch"
chmod 755 "$scratch/bin/podman"
chown -R 65534:65534 "$scratch/cache" "$scratch/home" 2>/dev/null || true
cat -- "$scratch"/files/*/* >/dev/null

as_user=''
[ "$(id -u)" = 0 ] && as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
envs="env HOME='$scratch/home' XDG_CACHE_HOME='$scratch/cache' PATH='$scratch/bin:/usr/bin:/bin'"
take_turns "$runs" "$scratch/scan" \
  quendral "$as_user $envs '$driver' '$scratch/files' >'$scratch/driver.out'" \
  clamscan "$as_user $envs clamscan -d '$db' --no-summary -r '$scratch/files' >'$scratch/clamscan.out'"
grep -q "listed $files scanned $files found 0" "$scratch/driver.out" ||
  { echo "the scan did not read every file: $(cat "$scratch/driver.out")" >&2; exit 1; }

figure_header
figure "Scan of $files small files (clamscan -r by hand)" "$(median "$scratch/scan.quendral")" \
  "$(median "$scratch/scan.clamscan")" 1 ms ratio 1.1
