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
. "$here/support/end_helper.sh"
pane=keys
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
scratch=$(mktemp -d)
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
sock="quendral-settings-keys-$$"
trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; end_helper "$scratch/cache"; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/config" "$scratch/data/quendral" "$scratch/cache" "$scratch/bin"
printf '{"guide_seen": true}\n' >"$scratch/data/quendral/state.json"
cat >"$scratch/bin/vi" <<'SCRIPT'
#!/bin/sh
printf '%s\n' "$@" >>"$(dirname "$0")/args"
SCRIPT
chmod +x "$scratch/bin/vi"
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
  XDG_CACHE_HOME="$scratch/cache" LANG=C.UTF-8 EDITOR="$scratch/bin/vi"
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
