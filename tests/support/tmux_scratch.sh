# Sourced by the tmux checks: the check's own folders and the name of its
# private tmux server, all cleared away when the check exits. It brings
# end_helper.sh with it (the exit ends the check's search helper); `here` is
# the tests folder. A check that ends more at exit defines at_exit after
# sourcing this file, and sets what at_exit reads before tmux_scratch.
#   tmux_scratch NAME    makes $scratch (a new folder) and in it home,
#                        config/quendral, data/quendral and cache; writes the
#                        state of a user past the first-run guide; names the
#                        server sock=quendral-NAME-$$; exports HOME and the
#                        XDG folders there and LANG=C.UTF-8 (a check exports
#                        its own variables after it)
#   at_exit              what else the check ends at exit (a stand-in server,
#                        the other tmux servers it started); nothing here
# At exit the server $sock then names is killed, the search helper of the
# check's cache ended, at_exit run and $scratch removed (kept when KEEP is
# set, to look at what the check left).
. "${here:?}/support/end_helper.sh"
at_exit() { :; }
tmux_scratch_exit() {
  tmux -L "$sock" kill-server >/dev/null 2>&1 || true
  end_helper "$scratch/cache"
  at_exit || true
  [ -n "${KEEP:-}" ] || rm -rf "$scratch"
}
tmux_scratch() {
  scratch=$(mktemp -d)
  sock="quendral-$1-$$"
  trap tmux_scratch_exit EXIT
  mkdir -p "$scratch/home" "$scratch/config/quendral" "$scratch/data/quendral" "$scratch/cache"
  printf '{"guide_seen": true}\n' >"$scratch/data/quendral/state.json"
  export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" LANG=C.UTF-8
}
