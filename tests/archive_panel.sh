#!/bin/sh
# Archives open as folders in the panel, as a person sees it: Enter on a
# tar.gz lists its members; Enter on a 7z with hidden names asks for its
# password, asks again after a wrong one and lists with the right one; F3
# on a locked member of a 7z whose names show does the same; a mailbox
# lists its messages by date, sender and subject. What F3 unpacked to show
# (decrypted here) is gone from the disk once the program ends, and a start
# removes the work folders that ended runs left (one killed, say). The
# program runs in a private tmux server with its own HOME and XDG folders.
#   sh tests/archive_panel.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=arc
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch archive-panel
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files" "$scratch/src/docs"
# The search helper the program starts reads only the check's own files.
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

echo inside >"$scratch/src/docs/readme-inside.txt"
echo "the quiet words inside" >"$scratch/src/secret-inside.txt"
tar -C "$scratch/src" -czf "$scratch/files/x.tar.gz" docs
(cd "$scratch/src" && 7zz a -bd -bso0 -bsp0 -mhe=on -ppw "$scratch/files/hidden.7z" secret-inside.txt >/dev/null)
(cd "$scratch/src" && 7zz a -bd -bso0 -bsp0 -ppw "$scratch/files/named.7z" secret-inside.txt >/dev/null)
cat >"$scratch/files/mail.mbox" <<'MAIL'
From ann@example.org Tue Mar  5 10:00:00 2024
From: Ann <ann@example.org>
Subject: Hi: you?
Date: Tue, 05 Mar 2024 10:00:00 +0000

Hello.
MAIL

# The work folders of a run that has ended, a minute old and more.
sh -c 'exit 0' &
dead=$!
wait "$dead" || true
peek="$scratch/cache/quendral/peek"
mkdir -p "$peek/$dead" "$scratch/cache/quendral/nested/$dead"
echo "what a run left decrypted" >"$peek/$dead/secret-inside.txt"
touch -d '2 minutes ago' "$peek/$dead" "$scratch/cache/quendral/nested/$dead"
# Waits until the folder given is gone.
wait_removed() {
  i=0
  while [ -e "$1" ]; do
    i=$((i + 1))
    [ $i -lt 200 ] || { echo "$1 was left" >&2; exit 1; }
    sleep 0.05
  done
}

# Starts the program on an item and presses Enter on it.
enter() {
  # A session of its own keeps the server up: killing the last session ends
  # the server, and a new session asked for meanwhile finds it gone.
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t arc >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s arc -x 200 -y 40 "$program $scratch/files/$1"
  wait_cursor "$1"
  tmux -L "$sock" send-keys -t arc Enter
}

enter x.tar.gz
wait_for "docs"
tmux -L "$sock" send-keys -t arc Down Enter
wait_for "readme-inside.txt"
wait_removed "$peek/$dead"
wait_removed "$scratch/cache/quendral/nested/$dead"

enter hidden.7z
wait_for "Locked archive"
tmux -L "$sock" send-keys -t arc "no" Enter
wait_for "That password did not open it. Try again:"
tmux -L "$sock" send-keys -t arc "pw" Enter
wait_for "secret-inside.txt"

# Names that show, contents locked: F3 on a member asks, and asks again
# after a wrong password.
enter named.7z
wait_for "secret-inside.txt"
keys End
wait_cursor "secret-inside.txt"
keys F3
wait_for "Locked archive"
keys "no" Enter
wait_for "That password did not open it. Try again:"
keys "pw" Enter
wait_for "the quiet words inside"
wait_gone "Locked archive"
# The member viewed stands in the run's own peek folder until the run ends.
own=$(ls "$peek")
[ -n "$own" ] && grep -rqF "the quiet words inside" "$peek/$own" ||
  { echo "the member viewed is not in a peek folder" >&2; exit 1; }
keys Escape
wait_gone "the quiet words inside"
keys F10
wait_removed "$peek/$own"

enter mail.mbox
wait_for "001 2024-03-05 - Ann - Hi_ you_.eml"
fail_on_slow_passes
echo "archives open as folders in the panel"
