#!/bin/sh
# The search helper's store, as a person meets it: on a folder of long logs
# the Long files menu says what keeping them whole would cost (the helper
# counts it from its store), and F3 on search.db shows the store's report
# (its counts, the kinds of files read, the space by part) instead of its
# bytes. The program runs in a private tmux server with its own HOME and XDG
# folders; the search helper it starts is ended with the check.
#   sh tests/store_report_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=store
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch store-report
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files/docs" "$scratch/files/logs"
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]

[keys]
long_files = ["F11"]
CONFIG
. "$here/support/slow_passes.sh"
echo "the quokka smiles" >"$scratch/files/docs/notes.txt"
# A log of some 5 MB: read sampled, its first 4 MiB kept.
awk 'BEGIN { for (i = 0; i < 160000; i++) printf "entry %07d the service answered in time\n", i }' \
  >"$scratch/files/logs/service.log"

start() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t store >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s store -x 120 -y 36 "$program $1"
}

start_helper "$program" "$scratch/cache"
start "$scratch/files"
wait_for "logs"
keys End
wait_cursor "logs"
# The menu prices each choice; once the helper has read the log, keeping
# the folder whole costs the log's reading.
i=0
while :; do
  keys F11
  wait_for "everything… logs"
  wait_gone "asking the search helper"
  if shows "Long files kept whole: 1;"; then break; fi
  if shows "cannot be said now"; then echo "the helper gave no price" >&2; screen >&2; exit 1; fi
  i=$((i + 1))
  [ $i -lt 60 ] || { echo "the price never counted the log" >&2; screen >&2; exit 1; }
  keys Escape
  wait_gone "everything… logs"
  sleep 1
done
keys Escape
wait_gone "everything… logs"
fail_on_slow_passes

# F3 on the helper's store shows its report.
start "$scratch/cache/quendral/search.db"
wait_cursor "search.db"
keys F3
wait_for "Quendral's search store"
wait_for "2 known, 2 read"
wait_for "Kinds of files read"
wait_for "Space by part"
if shows "SQLite format"; then echo "the store's bytes were shown" >&2; screen >&2; exit 1; fi
fail_on_slow_passes
echo "the Long files menu prices a choice and F3 on search.db shows the store's report"
