# Sourced by the tmux checks after they made $scratch. A test build of the
# program logs every pass of its run loop that works longer than 50 ms,
# with what the pass did, to the file named here; fail_on_slow_passes ends
# the check with those lines when there is any.
QUENDRAL_SLOW_PASS_LOG="$scratch/slow-passes.log"
export QUENDRAL_SLOW_PASS_LOG
fail_on_slow_passes() {
  if [ -s "$QUENDRAL_SLOW_PASS_LOG" ]; then
    echo "run-loop passes longer than 50 ms:" >&2
    cat "$QUENDRAL_SLOW_PASS_LOG" >&2
    exit 1
  fi
}
