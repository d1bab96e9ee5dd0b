# Sourced by the benchmarks that run the program in tmux: a private tmux
# server (socket "$sock") and scratch folder ("$scratch", with its own HOME
# and XDG folders, past the first-run guide that would stand in front of the
# panels), both removed when the script ends. "$envs" holds the variables
# that point the program at them.
#
# The program starts a search helper of its own (`quendral --index-helper`,
# in a process group of its own, so the end of the tmux server leaves it
# running) unless one runs already (`scratch_helper` starts it first); the
# helpers whose cache folder is the scratch one are stopped too. A helper
# of the user's, or of another run, has another cache folder and is left
# alone.
#
# The waits below are those of bench/settled.sh, sourced here with them.
#
#   private_tmux NAME
. "${here:?}/bench/settled.sh"
private_tmux() {
  scratch=$(mktemp -d)
  sock="quendral-$1-$$"
  trap 'tmux -L "$sock" kill-server >/dev/null 2>&1 || true; stop_scratch_helpers; rm -rf "$scratch"' EXIT
  mkdir -p "$scratch/home" "$scratch/config" "$scratch/data/quendral" "$scratch/cache" "$scratch/state"
  printf '{"guide_seen": true}\n' >"$scratch/data/quendral/state.json"
  envs="HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data"
  envs="$envs XDG_CACHE_HOME=$scratch/cache XDG_STATE_HOME=$scratch/state LANG=C.UTF-8 TERM=tmux-256color"
}

# wait_for_text TARGET TEXT [LOOKS]: until the pane TARGET of the private
# server shows TEXT, looking every 0.1 s, LOOKS times at most (default 600,
# a minute); then returns, shown or not.
wait_for_text() {
  for _ in $(seq 1 "${3:-600}"); do
    tmux -L "$sock" capture-pane -p -t "$1" 2>/dev/null | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  return 0
}

# open_timed NAME FOLDER TEXT COMMAND: opens window NAME of session "bench"
# running COMMAND (with "$envs") in FOLDER and prints the milliseconds until
# its pane shows TEXT (two minutes at most). The window is asked for, and
# its pane looked at after each piece of its output, through a control
# client of the server (bench/pane_outputs.py): a loop of capture-pane
# processes looks about every 8 ms, more than a whole start on a small
# folder, and its own processes share the processors with the start.
open_timed() {
  python3 "${here:?}/bench/pane_outputs.py" open "$sock" bench "$1" "$2" "$3" "exec env $envs $4"
}

# close_window NAME: closes window NAME of session "bench" and waits until
# its program has ended (two seconds at most; `ended`).
close_window() {
  local pid
  pid=$(tmux -L "$sock" display -p -t "bench:$1" '#{pane_pid}' 2>/dev/null) || pid=""
  tmux -L "$sock" kill-window -t "bench:$1" 2>/dev/null || true
  [ -z "$pid" ] || ended "$pid" 2
}

# processes_with NAME=VALUE: the ids of the running processes whose
# environment holds NAME=VALUE, this shell and its children aside.
# One grep reads every environment (a process of its own per process took
# seconds on a busy machine).
processes_with() {
  local file pid
  for file in $(grep -lxzF "$1" /proc/[0-9]*/environ 2>/dev/null); do
    pid=${file#/proc/}; pid=${pid%/environ}
    [ "$pid" != $$ ] && [ "$pid" != "${BASHPID:-$$}" ] || continue
    echo "$pid"
  done
  return 0
}

# The running processes started with "$envs" (their environment names the
# scratch cache folder).
scratch_processes() { processes_with "XDG_CACHE_HOME=$scratch/cache"; }

# scratch_helper PROGRAM: starts the search helper before the first start,
# as a login's autostart entry does (`PROGRAM --index-helper`), so that
# every start finds one running and none starts its own. Its settings are
# its own (a config.toml of its own folder, the programs' stays absent):
# it indexes the scratch home only. A helper of the programs' own settings
# indexes the whole machine on a fresh cache folder (10 s of processor time
# and 400 MB here, timed), beside the figures or before them. Returns once
# it listens (index.addr is written, ten seconds at most) and has
# quietened (ten seconds more at most).
scratch_helper() {
  local config="$scratch/helper-config" pid i
  mkdir -p "$config/quendral"
  printf '[search]\nname_roots = ["%s"]\n' "$scratch/home" >"$config/quendral/config.toml"
  # shellcheck disable=SC2086
  env $envs XDG_CONFIG_HOME="$config" "$1" --index-helper </dev/null >/dev/null 2>>"$scratch/helper.log" &
  pid=$!
  for i in $(seq 1 1000); do
    [ ! -s "$scratch/cache/quendral/index.addr" ] || break
    [ -d "/proc/$pid" ] || { echo "the search helper ended: $(cat "$scratch/helper.log")" >&2; return 1; }
    sleep 0.01
  done
  [ -s "$scratch/cache/quendral/index.addr" ] ||
    echo "the search helper published no address in 10 s: the starts may begin their own" >&2
  quietened "$pid" 10
}

# Until the processes the runs started and left running have quietened
# (`quietened` of bench/settled.sh, two minutes at most in all): a search
# helper a start began builds its first index of the machine on a fresh
# cache folder (some ten seconds of two or three threads here; none when
# `scratch_helper` started one), and a start timed meanwhile would share
# the processors with it.
scratch_settled() {
  local pid end
  end=$(($(date +%s) + 120))
  for pid in $(scratch_processes); do quietened "$pid" $((end - $(date +%s))); done
}

# Stops the helpers (and anything else) the runs left behind: TERM, up to
# three seconds to end, then KILL.
stop_scratch_helpers() {
  [ -n "${scratch:-}" ] || return 0
  stop_processes_with "XDG_CACHE_HOME=$scratch/cache"
}

# stop_processes_with NAME=VALUE: the same for the processes whose
# environment holds NAME=VALUE (a bench that starts the program with a home
# of its own, outside a private server).
stop_processes_with() {
  local pids pid
  pids=$(processes_with "$1")
  [ -n "$pids" ] || return 0
  for pid in $pids; do kill -TERM "$pid" 2>/dev/null || true; done
  for _ in $(seq 1 30); do
    # An if, not "&&": the last test failing would end a script under set -e
    # here, in its exit trap, before the scratch folders are removed.
    pids=$(for pid in $pids; do if [ -d "/proc/$pid" ]; then echo "$pid"; fi; done)
    [ -n "$pids" ] || return 0
    sleep 0.1
  done
  for pid in $pids; do kill -KILL "$pid" 2>/dev/null || true; done
  return 0
}
