#!/bin/sh
# Alt+Enter on a video, as a person sees it: the properties list its length,
# picture size, video codec and frame rate, and its sound, as ffprobe reports
# them. The program runs in a private tmux server with its own HOME and XDG
# folders.
#   sh tests/media_facts_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=media
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch media-facts
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

ffmpeg -nostdin -loglevel error -f lavfi -i testsrc=duration=3:size=320x240:rate=25 -f lavfi -i sine=duration=3 \
  -c:v libx264 -c:a aac -shortest "$scratch/files/clip.mp4"

tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" -f /dev/null new-session -d -s media -x 160 -y 40 "$program $scratch/files/clip.mp4"
wait_for clip.mp4
sleep 0.3
keys M-Enter
wait_for "Length"
for line in "Length +0:03" "Size in pixels +320 × 240" "Video +h264, 25 fps" "Sound +aac, mono"; do
  if ! screen | grep -qE -- "$line"; then
    echo "the properties did not show: $line" >&2
    screen >&2
    exit 1
  fi
done
fail_on_slow_passes
echo "Alt+Enter shows what ffprobe tells of a video"
