#!/bin/sh
# The Keys area's first row as a person meets it, with no config.toml yet:
# Enter appends the commented [keys] block (213 bytes) and runs the user's
# editor (a stand-in named vi that notes its arguments) at the block's
# "[keys]" line, "+3"; the Settings screen is there again after it. A
# second Enter appends nothing. The program runs in a private tmux server
# with its own HOME and XDG folders.
#   sh tests/settings_keys_table.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=keys
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch settings-keys
# No config folder yet either: the program makes it with its config.toml.
rmdir "$scratch/config/quendral"
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/bin"
cat >"$scratch/bin/vi" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >>"$(dirname "$0")/args"
SCRIPT
chmod +x "$scratch/bin/vi"
export EDITOR="$scratch/bin/vi"
unset VISUAL
. "$here/support/slow_passes.sh"
config="$scratch/config/quendral/config.toml"

# The search helper reads only the check's own files.
start_helper_reading "$program" "$scratch/cache" "$scratch/home"
tmux -L "$sock" -f /dev/null new-session -d -s keys -x 120 -y 36 "$program --settings=keys"
wait_for "Keys are changed in config.toml under [keys]; both apps read them when they start."
keys Enter
i=0
while [ ! -s "$scratch/bin/args" ]; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "the editor never ran" >&2; screen >&2; exit 1; }
  sleep 0.1
done
args=$(cat "$scratch/bin/args")
expected=$(printf '+3\n%s' "$config")
[ "$args" = "$expected" ] || { echo "the editor ran with: $args" >&2; exit 1; }
size=$(wc -c <"$config")
[ "$size" -eq 213 ] || { echo "config.toml has $size bytes:" >&2; cat "$config" >&2; exit 1; }
wait_for "Keys are changed in config.toml under [keys]; both apps read them when they start."

keys Enter
i=0
while [ "$(wc -l <"$scratch/bin/args")" -lt 4 ]; do
  i=$((i + 1))
  [ $i -lt 300 ] || { echo "the editor did not run again" >&2; screen >&2; exit 1; }
  sleep 0.1
done
size=$(wc -c <"$config")
[ "$size" -eq 213 ] || { echo "the second Enter changed config.toml" >&2; cat "$config" >&2; exit 1; }

keys Escape
wait_gone "Keys are changed"
fail_on_slow_passes
echo "the keys row appends the [keys] block once and opens the editor at it"
