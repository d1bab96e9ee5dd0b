#!/bin/sh
# Speech in recordings, in one run:
# - the transcription worker taking a 1-hour WAV in its six ten-minute
#   pieces (each cut by ffmpeg into 16 kHz mono WAV, then written down by
#   whisper-cli) next to the same six ffmpeg commands and whisper-cli runs
#   from a shell loop. whisper-cli is a stand-in that answers at once, so
#   that the figure is the cutting and the worker's own work: its time a
#   piece is what it takes beyond the loop, divided by six. The worker's
#   time is that of its turns, as the driver counts it: the driver's run
#   also makes a fresh search store and closes it, whose syncs to the disk
#   (the store's schema written, its log copied back at the close) take
#   from 20 ms to a quarter of a second on a busy disk, and are neither
#   the worker's nor a piece's (the program's store is made once and stays
#   open). That whole run is printed too;
# - Properties of a 2-hour MKV (ffprobe through the media facts) next to
#   `ffprobe -show_format -show_streams` on it.
# Builds the release driver first. Not run in CI.
#
#   sh bench/transcribe.sh [--runs N] [--calls N]   (Properties: N calls a turn, default 20)
#
# Goals: the pieces at most 1.05 x the loop, the worker's own time at most
# 20 ms a piece; the facts at most ffprobe's time + 20 ms.
#
# Prints one line per figure: what, Quendral, peer, ratio, goal, met or not.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

runs=3
calls=20
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --calls) calls=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
for p in ffmpeg ffprobe; do
  command -v "$p" >/dev/null || { echo "needs $p" >&2; exit 1; }
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_transcribe_driver -j2 >/dev/null
driver="$here/build/bench/bench/quendral_transcribe_driver"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/quendral-transcribe-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/bin" "$scratch/cache"
# The stand-in: one line of speech a second into the piece.
printf '#!/bin/sh\necho "[00:00:01.000 --> 00:00:02.000]   hello"\n' >"$scratch/bin/whisper-cli"
chmod 755 "$scratch/bin/whisper-cli"

# The recordings are made once and kept in the bench cache (bench/cached.sh).
make_wav() {
  ffmpeg -nostdin -loglevel error -f lavfi -i "sine=frequency=440:sample_rate=44100" -ac 2 -t 3600 -f wav "$1"
}
make_mkv() {
  ffmpeg -nostdin -loglevel error -f lavfi -i "testsrc=size=320x240:rate=1" -f lavfi -i "sine=sample_rate=8000" \
    -t 7200 -c:v libx264 -preset ultrafast -c:a aac -b:a 16k -f matroska "$1"
}
wav=$(cached transcribe-1h.wav make_wav)
mkv=$(cached transcribe-2h.mkv make_mkv)
# Into the page cache, so that both sides read from memory: a kept
# recording is often on disk only, and the first turn (the worker's) would
# pay for reading its 635 MB alone.
cat "$wav" "$mkv" >/dev/null

# The worker, each round in a fresh store; the loop runs what the worker
# runs, in the same order, at the same priority.
worker="rm -rf '$scratch/w' && mkdir '$scratch/w' && PATH='$scratch/bin':\$PATH XDG_CACHE_HOME='$scratch/cache' \
  '$driver' cut '$scratch/w' '$wav' >>'$scratch/pieces'"
loop="d=\$(mktemp -d '$scratch/loop-XXXXXX') && for s in 0 600 1200 1800 2400 3000; do
  nice -n 19 ffmpeg -nostdin -loglevel error -y -ss \$s -t 600 -i 'file:$wav' -vn -ar 16000 -ac 1 -f wav \"\$d/a.wav\" &&
  nice -n 19 '$scratch/bin/whisper-cli' -f \"\$d/a.wav\" >/dev/null || exit 1; done; rm -rf \"\$d\""
take_turns "$runs" "$scratch/times" worker "$worker" loop "$loop"
ours=$(median "$scratch/pieces" 2)
peer=$(median "$scratch/times.loop")
echo "pieces the worker took: $(tail -n 1 "$scratch/pieces" | cut -d' ' -f1)" >&2
echo "the driver's whole run, its fresh store made and closed: $(median "$scratch/times.worker") ms" >&2

take_turns "$runs" "$scratch/facts" facts "'$driver' facts '$mkv' $calls >/dev/null" \
  ffprobe "for n in \$(seq $calls); do ffprobe -v error -show_format -show_streams '$mkv' >/dev/null || exit 1; done"

figure_header
figure "1-hour WAV in six pieces (ffmpeg, stand-in whisper-cli)" "$ours" "$peer" 1 ms ratio 1.05
own=$(awk -v q="$ours" -v p="$peer" 'BEGIN { x = (q - p) / 6; if (x < 0) x = 0; printf "%.1f", x }')
figure "the worker's own time a piece" "$own" "" 1 ms "at most" 20
figure "Properties of a 2-hour MKV (a call)" "$(median "$scratch/facts.facts")" "$(median "$scratch/facts.ffprobe")" \
  "$calls" ms plus 20
