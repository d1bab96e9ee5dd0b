# Sourced by the benchmarks that run the program in tmux: a private tmux
# server (socket "$sock") and scratch folder ("$scratch", with its own HOME
# and XDG folders, past the first-run guide that would stand in front of the
# panels), both removed when the script ends. "$envs" holds the variables
# that point the program at them.
#
#   private_tmux NAME
private_tmux() {
  scratch=$(mktemp -d)
  sock="quendral-$1-$$"
  trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/config" "$scratch/data/quendral" "$scratch/cache" "$scratch/state"
  printf '{"guide_seen": true}\n' >"$scratch/data/quendral/state.json"
  envs="HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data"
  envs="$envs XDG_CACHE_HOME=$scratch/cache XDG_STATE_HOME=$scratch/state LANG=C.UTF-8 TERM=tmux-256color"
}
