#!/bin/sh
# A branch switch as a person makes it: Alt+B lists the branches, Alt+S on
# one asks first, Enter switches, and the status line says in words where
# the work tree is now and how many changed files it kept, not git's own
# lines ("D<tab>d/f3.txt"). The program runs in a private tmux server with
# its own HOME and XDG folders.
#   sh tests/branch_switch_status.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=branch
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch branch-switch
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/repo/d"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/repo" "$scratch/repo" \
  >"$scratch/config/quendral/config.toml"
export GIT_CONFIG_NOSYSTEM=1
. "$here/support/slow_passes.sh"
git_in() { git -C "$scratch/repo" -c user.name=Ada -c user.email=ada@example.org "$@"; }
git_in init -q -b main
echo one >"$scratch/repo/d/f3.txt"
echo two >"$scratch/repo/readme.txt"
git_in add -A
git_in commit -q -m "First"
git_in branch zeta
# An uncommitted deletion that the switch keeps.
rm "$scratch/repo/d/f3.txt"

tmux -L "$sock" -f /dev/null new-session -d -s branch -x 120 -y 30 "$program $scratch/repo"
wait_for "readme.txt"
keys M-b
wait_for "zeta"
keys End
wait_cursor "zeta"
keys M-s
wait_for "Switch repo to the branch zeta?"
keys Enter
wait_for "Now on zeta, keeping 1 changed file"
if shows "D	d/f3.txt" || shows "D?d/f3.txt"; then echo "git's own lines show" >&2; screen >&2; exit 1; fi
[ "$(git_in rev-parse --abbrev-ref HEAD)" = zeta ] || { echo "not switched" >&2; exit 1; }
fail_on_slow_passes
echo "a branch switch says where the work tree is now, in words"
