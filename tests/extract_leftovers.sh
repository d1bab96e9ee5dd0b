#!/bin/sh
# An unpacking cut short by the end of the program (here the file-size
# limit kills it in the middle of writing a large member) leaves no short
# file under the member's name: nothing at all where the member is written
# into an unnamed file, else only a temporary dot name, which the next
# start removes. The program runs in a private tmux server with its own
# HOME and XDG folders.
#   sh tests/extract_leftovers.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=cut
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch extract-leftovers
mkdir -p "$scratch/files/src" "$scratch/out"
printf '[search]\nname_roots = ["%s"]\ntext = false\n' "$scratch/files" >"$scratch/config/quendral/config.toml"
# A small member, then 4 MB that no compressor shrinks: the limit of 1 MB
# set below ends the program while the large one is written.
printf 'small\n' >"$scratch/files/src/a_small.txt"
head -c 4000000 /dev/urandom >"$scratch/files/src/b_huge.bin"
(cd "$scratch/files/src" && zip -q ../big.zip a_small.txt b_huge.bin)
rm -r "$scratch/files/src"

# The other panel, the one the archive is unpacked into, shows out/.
cd "$scratch/out"
tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" new-session -d -s cut -x 120 -y 30 "ulimit -f 2048; exec $program $scratch/files/big.zip"
wait_cursor big.zip
keys C-e
wait_for "Extract \"big.zip\""
keys Enter
i=0
while tmux -L "$sock" has-session -t cut 2>/dev/null; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "the unpacking was not cut short" >&2; exit 1; }
  sleep 0.1
done
if [ -e "$scratch/out/big/b_huge.bin" ]; then
  echo "a short file stands under the member's name:" >&2
  ls -lA "$scratch/out/big" >&2
  exit 1
fi
leftovers() { ls -A "$scratch/out/big" | grep -c '^\.b_huge\.bin\.quendral-tmp-' || true; }
[ "$(cat "$scratch/out/big/a_small.txt")" = small ] || { echo "the whole member before it is gone" >&2; exit 1; }

# The next start removes it.
pane=again
tmux -L "$sock" new-session -d -s again -x 120 -y 30 "$program $scratch/out/big"
wait_for "a_small.txt"
i=0
while [ "$(leftovers)" -ne 0 ]; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "the next start left the temporary file:" >&2; ls -lA "$scratch/out/big" >&2; exit 1; }
  sleep 0.1
done
echo "an unpacking cut short leaves no short member, and nothing the next start does not remove"
