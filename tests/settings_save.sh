#!/bin/sh
# A number changed on the Settings screen as a person does it: opened on
# `--settings=text_max_size`, Enter opens the field, "2,5" and Enter save
# 2.5 MB in bytes; config.toml keeps every other line as it was, comments
# and blank lines included. The program runs in a private tmux server with
# its own HOME and XDG folders; the search helper it starts is ended with
# the check.
#   sh tests/settings_save.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=save
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch settings-save
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
config="$scratch/config/quendral/config.toml"
cat >"$config" <<'TOML'
# my settings, kept as I wrote them
show_hidden = false

[search]
# how much of a file is read
text_max_size = 20971520   # 20 MB
max_results = 500
TOML
cp "$config" "$scratch/before.toml"
. "$here/support/slow_passes.sh"

# The search helper reads only the check's own files.
start_helper_reading "$program" "$scratch/cache" "$scratch/files"
tmux -L "$sock" -f /dev/null new-session -d -s save -x 120 -y 36 "$program --settings=text_max_size $scratch/files"
wait_for "Largest file read (MB)"
keys Enter
wait_for "Enter Save · Esc Cancel"
keys -l "2,5"
keys Enter
wait_for "Saved to $config"

keys Escape
wait_gone "Largest file read (MB)"
grep -qx 'text_max_size = 2621440   # 20 MB' "$config" || { echo "not written:" >&2; cat "$config" >&2; exit 1; }
changed=$(diff "$scratch/before.toml" "$config" | grep '^[<>]' || true)
expected=$(printf '< text_max_size = 20971520   # 20 MB\n> text_max_size = 2621440   # 20 MB')
[ "$changed" = "$expected" ] || { echo "other lines changed:" >&2; echo "$changed" >&2; exit 1; }
fail_on_slow_passes
echo "a number typed on the Settings screen is saved in place, and only its line changes"
