#!/bin/sh
# The search helper outlives the program. When config.toml names other
# folders to search while no program runs, the next start finds the helper
# still working by the old ones: it has that helper start again, and Find
# finds the names under the folders config.toml names now. The program runs
# in a private tmux server with its own HOME and XDG folders; the search
# helpers are ended with it.
#   sh tests/find_edited_roots.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=find
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch find-edited-roots
cd "$scratch"
mkdir -p "$scratch/files/a" "$scratch/files/b"
: >"$scratch/files/a/apricot-first.txt"
: >"$scratch/files/b/blueberry-second.txt"
search_in() {
  printf '[search]\nname_roots = ["%s"]\ntext = false\n' "$1" >"$scratch/config/quendral/config.toml"
}
search_in "$scratch/files/a"
. "$here/support/slow_passes.sh"

# Finds QUERY, typing it again every second until NAME shows.
find_until() {
  i=0
  until shows "$2"; do
    i=$((i + 1))
    if [ $i -ge 60 ]; then
      echo "never found $2" >&2
      screen >&2
      cat "$scratch/cache/quendral/helper.log" >&2 2>/dev/null || true
      exit 1
    fi
    keys C-u
    keys -l "$1"
    sleep 1
  done
}

# Whether process PID runs (an ended child of this shell stays a zombie).
running() {
  state=$(cut -d' ' -f3 "/proc/$1/stat" 2>/dev/null) && [ "$state" != Z ]
}

start_helper "$program" "$scratch/cache"
first_helper=$!
tmux -L "$sock" new-session -d -s keep "sleep 3600"
tmux -L "$sock" -f /dev/null new-session -d -s find -x 120 -y 36 "$program $scratch/files"
wait_for "files"
keys C-f
wait_for "find: "
find_until apricot "apricot-first.txt"
keys Escape
wait_gone "find: "
keys F10
i=0
while tmux -L "$sock" has-session -t find 2>/dev/null; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "the program did not end" >&2; screen >&2; exit 1; }
  sleep 0.1
done
running "$first_helper" || { echo "the helper did not stay after the program" >&2; exit 1; }

# The edit by hand, while no program runs.
search_in "$scratch/files/b"
tmux -L "$sock" -f /dev/null new-session -d -s find -x 120 -y 36 "$program $scratch/files"
keys C-f
wait_for "find: "
find_until blueberry "blueberry-second.txt"
running "$first_helper" && { echo "the helper of the old roots still runs" >&2; exit 1; }
grep -qF "the helper works by other settings than config.toml has: it is asked to start again" \
  "$scratch/cache/quendral/helper.log" || { echo "the restart is not in the log" >&2; exit 1; }
keys Escape
fail_on_slow_passes
echo "Find covers the roots config.toml names after an edit made while the program was closed"
