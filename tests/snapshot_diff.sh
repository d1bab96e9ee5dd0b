#!/bin/sh
# A file in a ZFS snapshot as a person opens it (a made-up tree with a
# ".zfs/snapshot" folder): Enter on a file that has not changed says so on
# the status line; after the file now has changed, Enter shows the
# difference in the viewer, the snapshot's side labelled with its name and
# the other side "now".
#   sh tests/snapshot_diff.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=snap
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch snapshot-diff
mkdir -p "$scratch/tank/.zfs/snapshot/daily-1/docs" "$scratch/tank/docs"
printf '[search]\nname_roots = ["%s"]\n' "$scratch/tank/docs" >"$scratch/config/quendral/config.toml"
printf 'one\ntwo\n' >"$scratch/tank/.zfs/snapshot/daily-1/docs/a.txt"
printf 'one\ntwo\n' >"$scratch/tank/docs/a.txt"

cd "$scratch/home"
tmux -L "$sock" -f /dev/null new-session -d -s snap -x 120 -y 30 \
  "$program $scratch/tank/.zfs/snapshot/daily-1/docs"
wait_for " a.txt "
keys Down
wait_cursor a.txt
keys Enter
wait_for "The file is the same now as in the snapshot"

printf 'one\nthree\n' >"$scratch/tank/docs/a.txt"
keys Enter
wait_for "(@daily-1)"
wait_for "docs/a.txt (now)"
wait_for "+three"
echo "a file in a snapshot opens as its difference with the file now"
