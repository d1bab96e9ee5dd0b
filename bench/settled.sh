# Sourced by the benchmarks that wait for a program to be done with what
# it was given (a start, a relisting, keys) before they read a figure or
# go on: they wait for the program itself, not for a fixed time, with a
# bound.
#
#   process_ticks PID        processor time the process (all its threads)
#                            has used so far, in clock ticks ("gone" once
#                            it has ended)
#   settled PID WINDOW LIMIT returns once PID has used no processor time
#                            for WINDOW seconds, has ended, or LIMIT
#                            seconds have passed
#   ended PID LIMIT          returns once PID has ended or LIMIT seconds
#                            have passed
#   quietened PID LIMIT      returns once PID has used at most a tenth of a
#                            second of processor time in a second, has
#                            ended, or LIMIT seconds have passed (for a
#                            process that never stands quite still: the
#                            search helper listing again, a few hundredths
#                            a second, the folders past its share of
#                            watches)
process_ticks() {
  awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$1/stat" 2>/dev/null || echo gone
}

settled() {
  _settled_end=$(($(date +%s%N) + $(echo "$3" | awk '{ printf "%d", $1 * 1e9 }')))
  _settled_last=-1
  while [ "$(date +%s%N)" -lt "$_settled_end" ]; do
    _settled_now=$(process_ticks "$1")
    [ "$_settled_now" != gone ] && [ "$_settled_now" != "$_settled_last" ] || return 0
    _settled_last=$_settled_now
    sleep "$2"
  done
  return 0
}

ended() {
  _ended_end=$(($(date +%s%N) + $(echo "$2" | awk '{ printf "%d", $1 * 1e9 }')))
  while [ -d "/proc/$1" ] && [ "$(date +%s%N)" -lt "$_ended_end" ]; do
    sleep 0.01
  done
  return 0
}

quietened() {
  _quiet_end=$(($(date +%s) + $2))
  _quiet_last=$(process_ticks "$1")
  while [ "$_quiet_last" != gone ] && [ "$(date +%s)" -lt "$_quiet_end" ]; do
    sleep 1
    _quiet_now=$(process_ticks "$1")
    [ "$_quiet_now" != gone ] && [ $((_quiet_now - _quiet_last)) -gt 10 ] || return 0
    _quiet_last=$_quiet_now
  done
  return 0
}
