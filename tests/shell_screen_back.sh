#!/bin/sh
# Ctrl+O and then a key, as a person uses them: Ctrl+O shows the terminal's
# own screen with its line "… any key brings the panels back", and the key
# brings the panels back at once, before any command has run and after one
# (`ls`), every time, a letter, Space or an arrow. A second is far more
# than the way back takes, and far less than a wait that lasts until the
# program's next timer.
#   sh tests/shell_screen_back.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=back
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch shell-screen-back
cd "$scratch"
mkdir -p "$scratch/files"
: >"$scratch/files/a.txt"

# Where the two panels' top borders meet: only the panels show it.
panels='╗╔'
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Ctrl+O, then KEY on the shell screen: the panels must be back within a
# second. When they are not, the check waits on to say how long it took.
toggle() {
  keys C-o
  wait_for "$1"
  wait_gone "$panels"
  start=$(now_ms)
  keys "$2"
  until shows "$panels"; do
    took=$(($(now_ms) - start))
    if [ "$took" -ge 1000 ]; then
      wait_for "$panels" 100
      echo "after Ctrl+O and $2 the panels came back only after $(($(now_ms) - start)) ms" >&2
      exit 1
    fi
    sleep 0.02
  done
}

tmux -L "$sock" -f /dev/null new-session -d -s back -x 100 -y 24 "$program $scratch/files $scratch/files"
wait_cursor ".."
for key in x Space Down; do toggle "No command has run yet · any key brings the panels back" "$key"; done

# The file the command leaves shows in a panel's row once the panels are
# back and listed again: a Ctrl+O sent sooner would be the command's.
keys -l "ls; touch ls-ran"
keys Enter
i=0
until screen | grep -q 'ls-ran *│'; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "the panels never listed ls-ran:" >&2; screen >&2; exit 1; }
  sleep 0.1
done
for key in x Space Down; do toggle "Panels hidden · any key brings them back" "$key"; done
# The shell screen took each key: none reached the command line.
! shows "files> x" || { echo "a key of the shell screen reached the command line:" >&2; screen >&2; exit 1; }
keys F10
echo "a key on the shell screen brings the panels back at once, before and after a command"
