#!/bin/sh
# Alt+Enter on a GPX track, as a person sees it: the properties list its
# tracks, its length and how long it took, read by the program itself. The
# program runs in a private tmux server with its own HOME and XDG folders.
#   sh tests/gpx_facts_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=gpx
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch gpx-facts
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

# Two points 0.01° of latitude apart (about 1.1 km), a quarter of an hour
# between them.
cat >"$scratch/files/walk.gpx" <<'GPX'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test" xmlns="http://www.topografix.com/GPX/1/1">
  <trk><name>Walk</name><trkseg>
    <trkpt lat="46.00" lon="7.00"><ele>500</ele><time>2024-05-01T07:30:00Z</time></trkpt>
    <trkpt lat="46.01" lon="7.00"><ele>520</ele><time>2024-05-01T07:45:00Z</time></trkpt>
  </trkseg></trk>
</gpx>
GPX

tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" -f /dev/null new-session -d -s gpx -x 160 -y 40 "$program $scratch/files/walk.gpx"
wait_for walk.gpx
sleep 0.3
keys M-Enter
wait_for "Track length"
for line in "Format +GPX" "Tracks +1" "Track length +1.1 km" "Took +15:00"; do
  if ! screen | grep -qE -- "$line"; then
    echo "the properties did not show: $line" >&2
    screen >&2
    exit 1
  fi
done
fail_on_slow_passes
echo "Alt+Enter shows the track of a GPX file"
