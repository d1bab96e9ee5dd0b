#!/bin/sh
# Transcribing speech, as a person does it: with Transcribe speech off the
# action says where to turn it on; with it on, the action asks first, the
# search helper transcribes the recording (a stand-in whisper-cli, Debian's
# ffmpeg and a model file of the pinned size) and F3 on it then shows its
# transcript. The program runs in a private tmux server with its own HOME
# and XDG folders.
#   sh tests/transcribe_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=talk
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch transcribe
mkdir -p "$scratch/files" "$scratch/bin" "$scratch/cache/quendral/models/whisper"
export PATH="$scratch/bin:$PATH"
. "$here/support/slow_passes.sh"

cat >"$scratch/bin/whisper-cli" <<'SCRIPT'
#!/bin/sh
echo '[00:00:01.000 --> 00:00:02.000]   hello from the recording'
SCRIPT
chmod +x "$scratch/bin/whisper-cli"
truncate -s 147951465 "$scratch/cache/quendral/models/whisper/ggml-base.bin"
ffmpeg -nostdin -loglevel error -f lavfi -i anullsrc=r=16000:cl=mono -t 5 "$scratch/files/talk.wav"

settings() {
  cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]
whisper = $1

[keys]
transcribe = ["Alt+J"]
CONFIG
}
run() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t talk >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s talk -x 140 -y 40 "$program $scratch/files/talk.wav"
  wait_for talk.wav
  sleep 0.3
}

settings false
run
keys M-j
wait_for "Transcribe speech is off."
keys Escape

# The helper that program started read the settings of then: a new one
# reads them again.
tmux -L "$sock" kill-session -t talk
end_helper "$scratch/cache"
sleep 0.5
rm -f "$scratch/cache/quendral/index.addr"
settings true
start_helper "$program" "$scratch/cache"
run
keys M-j
wait_for "Recordings to transcribe: 1"
keys Enter
wait_for "Taken in to transcribe: 1."
# The helper's worker looks at its queue every two seconds.
i=0
while :; do
  keys F3
  sleep 1
  if shows "hello from the recording"; then break; fi
  keys Escape
  i=$((i + 1))
  [ $i -lt 30 ] || { echo "the transcript never showed" >&2; screen >&2; cat "$scratch/cache/helper.out" >&2 || true; sqlite3 "$scratch/cache/quendral/search.db" "select * from transcripts" >&2 || true; cat "$scratch/cache/quendral/"*.log >&2 || true; exit 1; }
  sleep 1
done
wait_for "[0:01] hello from the recording"
wait_for "Transcript"
fail_on_slow_passes
echo "the transcribe action asks, the helper transcribes, and F3 shows the transcript"
