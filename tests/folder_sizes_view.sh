#!/bin/sh
# Folder sizes as a person meets them: a folder made and filled while the
# program runs, which the search helper has not read yet, shows the size
# measured on disk (or the folder mark while it is measured), never 0;
# after more is put into it, Ctrl+R shows its new size. The program runs in
# a private tmux server with its own HOME and XDG folders.
#   sh tests/folder_sizes_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=sizes
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch folder-sizes
mkdir -p "$scratch/files/old"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"
head -c 1000 /dev/zero >"$scratch/files/old/a.bin"

# The other panel shows the check's own folder, not one of the build's.
cd "$scratch/home"
# The helper has read the folder before the new one is made.
start_helper "$program" "$scratch/cache"
tmux -L "$sock" -f /dev/null new-session -d -s sizes -x 120 -y 30 "$program $scratch/files"
wait_for " old "
wait_for "1000│"

# The row of a folder: its name, then its size column.
size_of() { screen | grep -E " $1 +│" | head -n 1 | awk -F'│' '{ gsub(/ /, "", $2); print $2 }'; }

mkdir -p "$scratch/files/made/one" "$scratch/files/made/two"
head -c 3000000 /dev/zero >"$scratch/files/made/big.bin"
wait_for " made "
wait_for "3000000│"
[ "$(size_of made)" = 3000000 ] || { echo "made shows $(size_of made)" >&2; screen >&2; exit 1; }
# It was measured on the program's own threads for sizes, folders and all:
# the program has not loaded its work pool (the threading library) for it.
pid=$(tmux -L "$sock" display -p -t sizes '#{pane_pid}')
for child in $(cat /proc/"$pid"/task/*/children 2>/dev/null); do
  [ "$(readlink /proc/"$child"/exe)" = "$program" ] && pid=$child
done
[ "$(readlink /proc/"$pid"/exe)" = "$program" ] || { echo "no program at pid $pid" >&2; exit 1; }
if grep -E 'libtbb|quendral_pool' "/proc/$pid/maps" >&2; then
  echo "measuring a folder loaded the work pool" >&2
  exit 1
fi

head -c 2000000 /dev/zero >"$scratch/files/made/more.bin"
keys C-r
wait_for "5000000│"
[ "$(size_of made)" = 5000000 ] || { echo "made shows $(size_of made) after Ctrl+R" >&2; screen >&2; exit 1; }
[ "$(size_of old)" = 1000 ] || { echo "old shows $(size_of old) after Ctrl+R" >&2; screen >&2; exit 1; }
fail_on_slow_passes
echo "a folder made during the session shows its size, and Ctrl+R measures it again"
