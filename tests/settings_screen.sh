#!/bin/sh
# The Settings screen as a person meets it: `--settings=disk` opens it on the
# disk use of Privacy and updates, which lists the previews folder with its
# size, and Delete and Enter there clear that folder alone and measure
# again; "/" finds a setting (or says none matches), F12 opens it again from
# the panels, the Keys area tells where keys are changed, and Esc brings the
# panels back. The program runs in a
# private tmux server with its own HOME and XDG folders; the search helper it
# starts is ended with the check.
#   sh tests/settings_screen.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=settings
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch settings-screen
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
printf '# untouched\n' >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"
echo "zebra" >"$scratch/files/zebra-notes.txt"
# Previews of a known size in the cache folder, and a file of the user's own
# beside them.
mkdir -p "$scratch/cache/quendral/previews/one"
head -c 10240 /dev/zero >"$scratch/cache/quendral/previews/one/page.pdf"
echo "mine" >"$scratch/cache/quendral/notes-of-mine.txt"
before=$(cd "$scratch" && find config -type f -exec cksum {} + | sort)

# The search helper reads only the check's own files.
start_helper_reading "$program" "$scratch/cache" "$scratch/files"
tmux -L "$sock" -f /dev/null new-session -d -s settings -x 120 -y 36 "$program --settings=disk $scratch/files"
wait_for "Privacy and updates"
wait_for "Disk use"
wait_for " previews/ "
wait_for "10.0 KB  made again the next time each file is shown"
# From the first entry (the search store) down to the previews.
keys Down Down
wait_for "PDFs, SVGs and pages made by tools"
keys Delete
wait_for "Enter clears it, Esc keeps it"
keys Enter
wait_for "previews/ cleared: 10.0 KB freed."
wait_for "0 B  made again the next time each file is shown"
[ ! -e "$scratch/cache/quendral/previews" ] || { echo "the previews folder stayed" >&2; exit 1; }
[ "$(cat "$scratch/cache/quendral/notes-of-mine.txt")" = "mine" ] || { echo "a file beside it went" >&2; exit 1; }

keys /
keys -l zzz
wait_for "No setting matches."
keys Escape
wait_gone "No setting matches."
# Back on the previews row, with its keys.
wait_for "Enter: show in panel · Delete: clear"

keys Escape
wait_for "zebra-notes.txt"
wait_gone "Privacy and updates"

keys F12
wait_for "Finding files"
wait_for "Overview"
for area in search previews looks behaviour keys; do keys Tab; sleep 0.1; done
wait_for "Keys are changed in config.toml under [keys]; both apps read them when they start."
wait_for "↑↓ move · Space choose · Enter change · ←→ areas · / find · Esc close"

keys Escape
wait_for "zebra-notes.txt"
wait_gone "Keys are changed"

after=$(cd "$scratch" && find config -type f -exec cksum {} + | sort)
[ "$before" = "$after" ] || { echo "the Settings screen changed a file:" >&2; echo "$after" >&2; exit 1; }
fail_on_slow_passes
echo "the Settings screen opens on an area, finds, shows the keys and closes"
