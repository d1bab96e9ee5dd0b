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

# settled looks every fifth of the window: looked at once a window, a
# process that stopped just after a look was seen still only a whole window
# later, up to twice the window.
settled() {
  _settled_t=$(date +%s%N)
  _settled_end=$((_settled_t + $(echo "$3" | awk '{ printf "%d", $1 * 1e9 }')))
  _settled_window=$(echo "$2" | awk '{ printf "%d", $1 * 1e9 }')
  _settled_step=$(echo "$2" | awk '{ printf "%.3f", $1 / 5 }')
  _settled_last=-1
  _settled_since=$_settled_t
  while [ "$_settled_t" -lt "$_settled_end" ]; do
    _settled_now=$(process_ticks "$1")
    [ "$_settled_now" != gone ] || return 0
    if [ "$_settled_now" != "$_settled_last" ]; then
      _settled_last=$_settled_now
      _settled_since=$_settled_t
    elif [ $((_settled_t - _settled_since)) -ge "$_settled_window" ]; then
      return 0
    fi
    sleep "$_settled_step"
    _settled_t=$(date +%s%N)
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

# quietened looks every half second, at the same share (5 ticks): a
# second's look cost every start of a search helper one or two seconds.
quietened() {
  _quiet_end=$(($(date +%s) + $2))
  _quiet_last=$(process_ticks "$1")
  while [ "$_quiet_last" != gone ] && [ "$(date +%s)" -lt "$_quiet_end" ]; do
    sleep 0.5
    _quiet_now=$(process_ticks "$1")
    [ "$_quiet_now" != gone ] && [ $((_quiet_now - _quiet_last)) -gt 5 ] || return 0
    _quiet_last=$_quiet_now
  done
  return 0
}
