#!/bin/sh
# Converting with the real ffmpeg and OpenSCAD, as a person sees it, the
# actions bound to keys in config.toml: To MP3 of t.mp4 beside a dangling
# link t.mp3 says it writes "t 2.mp3" and makes it, the link left as it
# was; To MP4 of a longer video stopped by the same key leaves no new file;
# Export 3D model As STL makes cube.stl of twelve triangles.
# The program runs in a private tmux server with its own HOME and XDG
# folders.
#   sh tests/media_convert.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=media
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch media
mkdir -p "$scratch/files"
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[preview]
container = "off"

[keys]
convert_media = ["Alt+J"]
export_model = ["Alt+L"]
CONFIG
. "$here/support/slow_passes.sh"

f="$scratch/files"
ffmpeg -v error -f lavfi -i "sine=frequency=440:duration=3" -f lavfi -i "color=c=blue:s=160x120:d=3" \
  -shortest -c:v mpeg4 -c:a aac "$f/t.mp4"
# Four minutes of 1080p that take long to convert: five seconds encoded
# once and repeated without encoding again (encoding all of it cost the
# test most of its time).
ffmpeg -v error -f lavfi -i "testsrc2=s=1920x1080:d=5" -c:v mpeg4 -q:v 31 "$scratch/clip.mkv"
ffmpeg -v error -stream_loop 47 -i "$scratch/clip.mkv" -c copy "$f/long.mkv"
rm -f "$scratch/clip.mkv"
ln -s nowhere.mp3 "$f/t.mp3"
printf 'cube(10);\n' >"$f/cube.scad"

tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" -f /dev/null new-session -d -s media -x 200 -y 50 "$program $f/t.mp4"
wait_cursor "t.mp4"
sleep 0.3
keys M-j
wait_for "To MP3"
keys 2
wait_for "Writes t 2.mp3 next to t.mp4. t.mp4 itself is not changed."
wait_for "runs the installed ffmpeg."
keys Enter
wait_for "Made t 2.mp3" 600
[ -f "$f/t 2.mp3" ] || { echo "no t 2.mp3" >&2; exit 1; }
[ -L "$f/t.mp3" ] && [ "$(readlink "$f/t.mp3")" = nowhere.mp3 ] || { echo "the link t.mp3 was touched" >&2; exit 1; }
[ ! -e "$scratch/files/nowhere.mp3" ] || { echo "written through the link" >&2; exit 1; }

# A long conversion stopped by its key again.
tmux -L "$sock" kill-session -t media
tmux -L "$sock" -f /dev/null new-session -d -s media -x 200 -y 50 "$program $f/long.mkv"
wait_cursor "long.mkv"
sleep 0.3
keys M-j
wait_for "To MP4 (H.264 and AAC)"
keys 1
wait_for "Writes long.mp4 next to long.mkv."
keys Enter
wait_for "Converting long.mkv, " 600
keys M-j
wait_for "Stopped: the file it was working on got no result" 600
[ ! -e "$f/long.mp4" ] || { echo "a stopped conversion left long.mp4" >&2; exit 1; }

# OpenSCAD's STL of a cube.
if command -v openscad >/dev/null 2>&1; then
  tmux -L "$sock" kill-session -t media
  tmux -L "$sock" -f /dev/null new-session -d -s media -x 200 -y 50 "$program $f/cube.scad"
  wait_cursor "cube.scad"
  sleep 0.3
  keys M-l
  wait_for "As STL"
  keys 1
  wait_for "Writes cube.stl next to cube.scad."
  keys Enter
  wait_for "Made cube.stl" 600
  [ "$(wc -c <"$f/cube.stl")" -eq 684 ] || { echo "cube.stl is not 684 bytes" >&2; exit 1; }
fi
fail_on_slow_passes
echo "To MP3 writes beside a link without touching it, a stopped conversion leaves nothing, a cube becomes cube.stl"
