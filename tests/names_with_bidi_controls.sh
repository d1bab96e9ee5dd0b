#!/bin/sh
# A name that holds a right-to-left override, as a person sees it: started on
# a folder of "invoice<U+202E>fdp.exe" (a terminal that lays out both
# directions shows it as "invoiceexe.pdf") and of a name with an isolate,
# the panel, its foot and the copy dialog show the names' characters in the
# order they stand on the disk, and no such control reaches the terminal.
#   sh tests/names_with_bidi_controls.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=bidi
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch names-bidi
mkdir -p "$scratch/files"
override=$(printf '\342\200\256') isolate=$(printf '\342\201\247') pop=$(printf '\342\201\251')
: >"$scratch/files/invoice${override}fdp.exe"
: >"$scratch/files/note ${isolate}txt.sh${pop}"

tmux -L "$sock" -f /dev/null new-session -d -s bidi -x 100 -y 16 "$program $scratch/files $scratch/home"
wait_for "invoicefdp.exe"
wait_for "note txt.sh"
keys Down
wait_cursor "invoicefdp.exe"
keys F5
wait_for "Copy"
fail() { echo "$1" >&2; screen >&2; exit 1; }
for c in "$override" "$isolate" "$pop"; do
  ! screen | grep -qF "$c" || fail "a bidirectional control reached the terminal"
done
keys Escape
wait_gone "Copy \""
echo "ok"
