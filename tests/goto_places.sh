#!/bin/sh
# The go-to menu as a person meets it: with a boot environment and a jail
# on the machine (stand-ins for bectl and jls on PATH) and a Dropbox folder,
# Alt+F1 opens "Left panel" with "Type a path…", the boot environment, the
# jail and the cloud folder, each as its whole line; choosing the jail and
# then the boot environment moves the left panel to their roots. Without any place (and a folder named gvfs where the
# program was started, which is no runtime folder) Alt+F1 opens the go-to
# prompt at once, and Alt+F2's prompt moves the right panel; keys sent in
# one burst with Alt+F1 go to its prompt, never to the shell, and those
# behind the prompt's Enter to the folder it goes to.
#   sh tests/goto_places.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=goto
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch goto
# The later starts have servers of their own, named after this one: each
# of the three ends with the check, whichever $sock names at its exit.
goto_sock=$sock
at_exit() {
  for server in "$goto_sock" "$goto_sock-none" "$goto_sock-none-phone"; do
    tmux -L "$server" kill-server >/dev/null 2>&1 || true
  done
}
mkdir -p "$scratch/bin" "$scratch/files/inner" \
  "$scratch/start/gvfs/dav:host=files,user=me,prefix=%2Fremote.php"
printf '[search]\nname_roots = ["%s"]\n' "$scratch/files" >"$scratch/config/quendral/config.toml"
printf '#!/bin/sh\n[ "$1 $2" = "list -H" ] || exit 1\nprintf "default\\tNR\\t/\\t12G\\t2024-01-02 10:00\\n"\n' \
  >"$scratch/bin/bectl"
printf '#!/bin/sh\n[ "$1" = "-h" ] || exit 1\nprintf "jid name path host.hostname\\n3 web %s webhost\\n"\n' \
  "$scratch/jails/web" >"$scratch/bin/jls"
chmod +x "$scratch/bin/bectl" "$scratch/bin/jls"
mkdir -p "$scratch/jails/web/etc" "$scratch/home/.dropbox" "$scratch/home/Dropbox"
printf '{"personal": {"path": "%s"}}\n' "$scratch/home/Dropbox" >"$scratch/home/.dropbox/info.json"
: >"$scratch/files/inner/deep-file"
unset XDG_RUNTIME_DIR

cd "$scratch/start"
tmux -L "$sock" -f /dev/null new-session -d -s goto -x 120 -y 30 \
  "env PATH=$scratch/bin:/usr/bin:/bin $program $scratch/files"
wait_for " inner "
keys M-F1
wait_for "Left panel"
wait_for "Type a path"
wait_for "Boot environment: default (running now and on reboot)"
wait_for "Jail: web (jail 3, webhost)"
wait_for "Cloud: Dropbox – Personal"
for line in "Boot environment: default" "Jail: web" "Cloud: Dropbox"; do
  shows "$line" || { echo "the menu lacks $line" >&2; screen >&2; exit 1; }
done
# The jail's row, then its root in the left panel.
keys Down Down Down Enter
wait_for " etc "
keys M-F1
wait_for "Boot environment: default (running now and on reboot)"
keys Down Down Enter
wait_for " proc "
tmux -L "$sock" kill-server
# A server of its own for the second start, and no cloud folder.
sock="$sock-none"
rm -r "$scratch/home/.dropbox"

tmux -L "$sock" -f /dev/null new-session -d -s goto -x 120 -y 30 \
  "env PATH=/usr/bin:/bin $program $scratch/files $scratch/files"
wait_for " inner "
keys M-F1
wait_for "Go to folder:"
if shows "Nextcloud"; then echo "a gvfs folder outside the runtime folder was listed" >&2; screen >&2; exit 1; fi
keys Escape
wait_gone "Go to folder:"
keys M-F2
wait_for "Right panel"
keys "/inner" Enter
wait_for "deep-file"
# Keys sent in one burst with Alt+F1, before the look for places has
# answered, go to the prompt it opens: a command typed there is a path that
# is no folder, never a command for the shell; a path goes there.
keys M-F1 "touch $scratch/ran" Enter
wait_for "Not a folder:"
[ ! -e "$scratch/ran" ] || { echo "keys typed after Alt+F1 ran in the shell" >&2; screen >&2; exit 1; }
keys M-F1 "/inner" Enter
i=0
until [ "$(screen | grep -o deep-file | wc -l)" -ge 2 ]; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "keys typed after Alt+F1 did not move the left panel" >&2; screen >&2; exit 1; }
  sleep 0.1
done
# Keys sent in one burst behind the prompt's Enter act on the folder it
# goes to: the new folder is made there, not in the one left.
keys M-F1 C-u "$scratch/files" Enter F7 "abcdir" Enter
i=0
until [ -d "$scratch/files/abcdir" ] || [ -d "$scratch/files/inner/abcdir" ]; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "F7 after the go-to prompt made no folder" >&2; screen >&2; exit 1; }
  sleep 0.1
done
[ -d "$scratch/files/abcdir" ] && [ ! -e "$scratch/files/inner/abcdir" ] ||
  { echo "F7 after the go-to prompt made its folder in the folder left" >&2; screen >&2; exit 1; }
tmux -L "$sock" kill-server

# Under Termux the phone's shared storage is offered from ~/storage: its
# folders (links followed), "shared" first, and nothing for a link to
# nothing or a file.
sock="$sock-phone"
mkdir -p "$scratch/home/storage" "$scratch/phone/shared/Music" "$scratch/phone/DCIM/Camera"
ln -s "$scratch/phone/shared" "$scratch/home/storage/shared"
ln -s "$scratch/phone/DCIM" "$scratch/home/storage/dcim"
ln -s "$scratch/phone/gone" "$scratch/home/storage/broken"
: >"$scratch/home/storage/notes"
tmux -L "$sock" -f /dev/null new-session -d -s goto -x 120 -y 30 \
  "env PATH=/usr/bin:/bin TERMUX_VERSION=0.118.0 $program $scratch/files $scratch/files"
wait_for " inner "
keys M-F1
wait_for "Phone: shared"
wait_for "Phone: dcim"
for gone in "Phone: broken" "Phone: notes"; do
  if shows "$gone"; then echo "the menu lists $gone" >&2; screen >&2; exit 1; fi
done
# "shared" comes first though "dcim" sorts before it; its row leads there.
menu=$(screen)
shared_at=$(printf '%s\n' "$menu" | grep -n "Phone: shared" | head -1 | cut -d: -f1)
dcim_at=$(printf '%s\n' "$menu" | grep -n "Phone: dcim" | head -1 | cut -d: -f1)
[ "$shared_at" -lt "$dcim_at" ] || { echo "shared is not first" >&2; screen >&2; exit 1; }
keys Down Enter
wait_for " Music "
echo "Alt+F1 lists the boot environment, the jail, the cloud folder and the phone's storage and goes there; with no place the go-to prompt opens at once"
