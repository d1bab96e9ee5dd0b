# Sourced by the tmux checks: reading and driving the program's pane in the
# check's private tmux server. Set `sock` (the server's name) and `pane`
# (the session the program runs in) first; `wait_tries` (300) is how many
# tenths of a second wait_for and wait_gone wait by default.
#   screen               prints what the pane shows
#   shows TEXT           whether the pane shows TEXT (a fixed string)
#   wait_for TEXT [N]    waits until it does, else fails with the screen
#   wait_gone TEXT [N]   waits until it no longer does, else fails likewise
#   wait_cursor NAME [N] waits until the left panel's cursor stands on NAME
#                        (the panel's foot names the entry under its cursor):
#                        a key sent then reaches the program in that state
#   wait_selected TEXT   waits until the line that shows TEXT is drawn in
#                        the default theme's cursor background (#00aaaa):
#                        the row of a list that Enter then acts on
#   keys KEY...          sends keys to the pane
screen() { tmux -L "$sock" capture-pane -p -t "$pane" 2>/dev/null; }
shows() { screen | grep -qF -- "$1"; }
wait_for() {
  i=0
  while ! shows "$1"; do
    i=$((i + 1))
    [ $i -lt "${2:-${wait_tries:-300}}" ] || { echo "never showed: $1" >&2; screen >&2; exit 1; }
    sleep 0.1
  done
}
wait_gone() {
  i=0
  while shows "$1"; do
    i=$((i + 1))
    [ $i -lt "${2:-${wait_tries:-300}}" ] || { echo "never went: $1" >&2; screen >&2; exit 1; }
    sleep 0.1
  done
}
wait_cursor() { wait_for "║$1 " "${2:-}"; }
wait_selected() {
  i=0
  until tmux -L "$sock" capture-pane -e -p -t "$pane" 2>/dev/null | grep -F -- "$1" | grep -qF "48;2;0;170;170"; do
    i=$((i + 1))
    [ $i -lt "${wait_tries:-300}" ] || { echo "never selected: $1" >&2; screen >&2; exit 1; }
    sleep 0.1
  done
}
keys() { tmux -L "$sock" send-keys -t "$pane" "$@"; }
