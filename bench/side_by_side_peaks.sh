# Sourced by the benches that read memory peaks in the private tmux of
# bench/private_tmux.sh (sourced before it).
#
#   side_by_side_peaks TEXT LOOKS LIMIT COMMAND...
#
# Starts the commands side by side, each in a window "peak-N" of its own: a
# peak is the process's own high-water mark, which does not depend on the
# moment, and one after the other they took seconds each. Once a window
# shows TEXT (a look every half second, LOOKS looks at most: a look every
# tenth from each of six windows was sixty processes a second beside starts
# bound by the processors) and its program has then used no processor time
# for a second (LIMIT seconds at most), its VmHWM in kB (0 when it has
# ended), one line each in the order given. The windows are waited for side
# by side too: a wait for a program that has settled still takes its
# second. Then the windows go.
side_by_side_peaks() {
  local text=$1 looks=$2 limit=$3 n=0 i cmd pid waits=""
  shift 3
  for cmd in "$@"; do
    n=$((n + 1))
    tmux -L "$sock" new-window -d -t bench: -n "peak-$n" -c "$scratch/home" "exec env $envs $cmd"
  done
  for i in $(seq 1 "$n"); do
    pid=$(tmux -L "$sock" display -p -t "bench:peak-$i" '#{pane_pid}')
    (
      for _ in $(seq 1 "$looks"); do
        tmux -L "$sock" capture-pane -p -t "bench:peak-$i" 2>/dev/null | grep -qF -- "$text" && break
        sleep 0.5
      done
      settled "$pid" 1 "$limit"
      awk '$1 == "VmHWM:" { print $2; found = 1 } END { if (!found) print 0 }' "/proc/$pid/status" 2>/dev/null ||
        echo 0
    ) >"$scratch/peak-$i" &
    waits="$waits $!"
  done
  # shellcheck disable=SC2086
  wait $waits
  for i in $(seq 1 "$n"); do cat "$scratch/peak-$i"; done
  for i in $(seq 1 "$n"); do close_window "peak-$i"; done
}
