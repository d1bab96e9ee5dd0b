#!/bin/sh
# Qt comes into the program only with the syntax module, the first time a
# view needs a syntax: `--version` and the panels never map it, F3 on a
# Python file does. The panels run in a private tmux server with their own
# HOME and XDG folders; the maps are read from /proc.
#   sh tests/qt_maps.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=qt wait_tries=600
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch qt-maps
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
# The search helper the program starts reads only the check's own files.
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
printf 'print("hello")  # greeting\n' >"$scratch/files/hello.py"
. "$here/support/slow_passes.sh"

# A one-shot command: every library the loader maps is named by LD_DEBUG.
if LD_DEBUG=files "$program" --version 2>&1 | grep -q 'libQt5'; then
  echo "--version maps Qt" >&2
  exit 1
fi

qt_maps() { grep -c 'libQt5' "/proc/$pid/maps" || true; }

tmux -L "$sock" -f /dev/null new-session -d -s qt -x 120 -y 40 "$program $scratch/files/hello.py"
pid=$(tmux -L "$sock" display -p -t qt '#{pane_pid}')
wait_for "hello.py"
sleep 0.5
if [ "$(qt_maps)" -ne 0 ]; then
  echo "the panels map Qt" >&2
  exit 1
fi
tmux -L "$sock" send-keys -t qt F3
wait_for "Python"
if [ "$(qt_maps)" -eq 0 ]; then
  echo "F3 on a Python file did not load the syntax module" >&2
  exit 1
fi
fail_on_slow_passes
echo "Qt is mapped only once a view needs a syntax"
