# shellcheck shell=sh
# Sourced by every benchmark: how it takes turns with its peer, takes the
# medians and prints its figures, one line each in the same columns.
#
#   take_turns ROUNDS OUT NAME COMMAND [NAME COMMAND]...
#       runs each shell COMMAND once a round, one after the other, the order
#       reversed every other round, so that a busy moment of the machine
#       falls on all of them alike; appends each run's wall time in
#       milliseconds to OUT.NAME. The commands run in bash, which sees only
#       the exported variables: give them with their values in. The shell
#       command in $TURN_PREPARE (if any) runs before each, untimed. A
#       command that fails ends the turns with status 1.
#   median FILE [COLUMN]
#       the median of the numbers in COLUMN (default 1) of FILE ("-": the
#       standard input); of an even count, the lower middle one.
#   figure_header
#       the header of the figures' columns.
#   figure WHAT QUENDRAL PEER DIVISOR UNIT GOAL_KIND GOAL
#       one line: what, Quendral's figure and the peer's (each divided by
#       DIVISOR into UNIT), their ratio, the goal and whether it is met.
#       GOAL_KIND is one of
#         "ratio"     the ratio (Quendral / peer) at most GOAL
#         "at least"  the peer's figure at least GOAL times Quendral's
#                     ("20 times faster")
#         "plus"      Quendral's figure at most the peer's + GOAL UNIT
#         "at most"   Quendral's figure at most GOAL UNIT
#         "none"      no goal
#       An empty PEER (or "-") is a figure without a peer: "-" for the
#       peer and the ratio; an empty QUENDRAL (the bench took no such
#       figure) is "not measured". When QUENDRAL_FIGURES names a file, the figure
#       is also appended to it as one tab-separated line: the bench's name
#       (QUENDRAL_BENCH_NAME, else the script's), what, Quendral, peer,
#       unit, ratio, goal, met.

take_turns() {
  # One bash runs all the turns: its clock ($EPOCHREALTIME) costs no process.
  TURN_PREPARE=${TURN_PREPARE:-} bash -c '
    set -u
    rounds=$1 out=$2
    shift 2
    names=() cmds=()
    while [ $# -ge 2 ]; do names+=("$1"); cmds+=("$2"); : >>"$out.$1"; shift 2; done
    for ((round = 1; round <= rounds; round++)); do
      order=$(seq 0 $((${#names[@]} - 1)))
      ((round % 2)) || order=$(seq $((${#names[@]} - 1)) -1 0)
      for i in $order; do
        [ -z "$TURN_PREPARE" ] || eval "$TURN_PREPARE" >/dev/null
        t0=$EPOCHREALTIME
        if ! eval "${cmds[i]}" >/dev/null; then
          echo "take_turns: ${names[i]} failed: ${cmds[i]}" >&2
          exit 1
        fi
        t1=$EPOCHREALTIME
        awk -v a="$t0" -v b="$t1" "BEGIN { printf \"%.3f\n\", (b - a) * 1000 }" >>"$out.${names[i]}"
      done
    done
  ' take_turns "$@"
}

median() {
  awk -v c="${2:-1}" '{ print $c }' "${1:--}" | sort -g |
    awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'
}

figure_header() {
  printf '%-44s %15s %15s %8s   %-18s %s\n' what Quendral peer ratio goal met
}

figure() {
  awk -v what="$1" -v q="$2" -v measured="$2" -v p="${3:--}" -v div="$4" -v unit="$5" -v kind="$6" -v goal="$7" \
    -v bench="${QUENDRAL_BENCH_NAME:-$(basename "$0" .sh)}" -v out="${QUENDRAL_FIGURES:-}" 'BEGIN {
    has_peer = (p != "-" && p != "")
    q /= div
    if (has_peer) p /= div
    ratio = (has_peer && p > 0) ? q / p : -1
    if (kind == "ratio") { goal_text = sprintf("<= %s x peer", goal); met = ratio >= 0 && ratio <= goal }
    else if (kind == "at least") { goal_text = sprintf("<= peer / %s", goal); met = ratio >= 0 && ratio * goal <= 1 }
    else if (kind == "plus") { goal_text = sprintf("<= peer + %s %s", goal, unit); met = has_peer && q <= p + goal }
    else if (kind == "at most") { goal_text = sprintf("<= %s %s", goal, unit); met = q <= goal }
    else { goal_text = "-"; met = -1 }
    verdict = met < 0 ? "-" : (met ? "met" : "not met")
    q_text = sprintf("%.3f", q)
    p_text = has_peer ? sprintf("%.3f", p) : "-"
    r_text = ratio >= 0 ? sprintf("%.2f x", ratio) : "-"
    if (measured == "") { q_text = "none"; r_text = "-"; verdict = "not measured" }
    printf "%-44s %11s %-3s %11s %-3s %8s   %-18s %s\n", what, q_text, unit, p_text, (has_peer ? unit : ""), r_text, goal_text, verdict
    if (out != "")
      printf "%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", bench, what, q_text, p_text, unit, r_text, goal_text, verdict >>out
  }'
}
