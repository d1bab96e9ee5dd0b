# Sourced by the tmux checks. The search helper that a check's program
# starts stays ten minutes after the program, holding index.lock in the
# check's own cache folder: end_helper ends it with the check, so that no
# helper of a finished check goes on indexing beside the rest of the suite.
#   end_helper "$scratch/cache"
end_helper() {
  lock="$1/quendral/index.lock"
  # One find over every process's open files: a shell loop that lists each
  # process's folder in turn takes minutes on a busy machine.
  find /proc/[0-9]*/fd -maxdepth 1 -lname "$lock*" 2>/dev/null | while read -r fd; do
    pid=${fd#/proc/}
    kill "${pid%%/*}" 2>/dev/null || true
  done
  # A helper still starting holds no lock yet: it is known by the cache
  # folder in its environment (one grep over every process's environment).
  grep -lzxF "XDG_CACHE_HOME=$1" /proc/[0-9]*/environ 2>/dev/null | while read -r env; do
    pid=${env#/proc/}
    pid=${pid%%/*}
    # (A process that ended meanwhile has no cmdline to open.)
    { tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null | grep -q -- "--index-helper" && kill "$pid" 2>/dev/null || true
  done
}

# A check that searches starts the helper first, as the session's autostart
# entry does, and waits until it listens: a program whose helper has not
# answered within five seconds searches by itself for the rest of its run,
# and on a loaded machine the helper's start alone can take that long.
#   start_helper path/to/quendral "$scratch/cache"
start_helper() {
  "$1" --index-helper </dev/null >/dev/null 2>>"$2/helper.out" &
  i=0
  until [ -s "$2/quendral/index.addr" ]; do
    i=$((i + 1))
    [ $i -lt 1200 ] || { echo "the search helper never listened" >&2; cat "$2/helper.out" >&2; exit 1; }
    sleep 0.1
  done
}

# A check whose own config.toml must stay as the check writes it (or stay
# absent) starts its helper first, with a config of the helper's own whose
# roots are FOLDER: the program then uses that helper, and it reads only
# the check's files.
#   start_helper_reading path/to/quendral "$scratch/cache" FOLDER
start_helper_reading() {
  mkdir -p "$2/helper-config/quendral"
  printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$3" "$3" >"$2/helper-config/quendral/config.toml"
  (
    XDG_CONFIG_HOME="$2/helper-config"
    export XDG_CONFIG_HOME
    start_helper "$1" "$2"
  ) || exit 1
}
