#!/bin/sh
# "Preview with…" as a person meets it: on a PostScript file the action menu
# offers it, its menu lists the choices for PostScript, and "Off" writes
# `postscript = "off"` under [preview.tools] of config.toml, every other line
# kept, and says where; choosing the default afterwards takes it away again,
# so the file is byte for byte as it was, and the status line shows only the
# last "Saved to …". The program runs in a private tmux server with its own HOME
# and XDG folders; the search helper it starts is ended with the check.
#   sh tests/preview_with.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=preview
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch preview-with
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
config="$scratch/config/quendral/config.toml"
printf '# mine\n[preview]\nprefer = "auto"  # keep this\n\n[search]\ntext = false\n' >"$config"
cp "$config" "$scratch/config-before"
. "$here/support/slow_passes.sh"
printf '%%!PS\nshowpage\n' >"$scratch/files/talk.ps"
echo "zebra" >"$scratch/files/zebra-notes.txt"

# The search helper reads only the check's own files.
start_helper_reading "$program" "$scratch/cache" "$scratch/files"
tmux -L "$sock" -f /dev/null new-session -d -s preview -x 120 -y 36 "$program $scratch/files"
wait_for "zebra-notes.txt"

# The cursor on talk.ps, the action menu, its "Preview with…".
keys Down
keys S-F10
wait_for "Preview with…"
keys -l "preview with"
keys Enter
wait_for "Preview with… PostScript and XPS"
wait_for "Installed program"
wait_for "Settings → Preview tools"
# "Off" is keyed by its place: 3 without an image for the kind, else 4.
off=$(screen | sed -n 's/.* Off  *\([0-9]\)  *║.*/\1/p' | head -n 1)
[ -n "$off" ] || { echo "no Off row:" >&2; screen >&2; exit 1; }
keys -l "$off"
wait_for "Saved to $config"
wait_gone "PostScript and XPS"

# The file is the one before with the table and its line added, nothing else.
{ cat "$scratch/config-before"; printf '[preview.tools]\npostscript = "off"\n'; } >"$scratch/config-expected"
cmp -s "$config" "$scratch/config-expected" || {
  echo "config.toml is not the old one with postscript = \"off\" under [preview.tools]:" >&2
  diff "$scratch/config-expected" "$config" >&2 || true
  exit 1
}

# The default again: the line goes, and one "Saved to …" shows.
keys S-F10
wait_for "Preview with…"
keys -l "preview with"
keys Enter
wait_for "Off · now"
keys -l 1
wait_gone "PostScript and XPS"
wait_for "Saved to $config"
[ "$(screen | grep -c 'Saved to')" = 1 ] || { echo "more than one Saved to:" >&2; screen >&2; exit 1; }
cmp -s "$config" "$scratch/config-before" || {
  echo "the default did not give back the file as it was:" >&2
  diff "$scratch/config-before" "$config" >&2 || true
  exit 1
}

fail_on_slow_passes
echo "Preview with… writes a kind's choice into config.toml in place and says where"
