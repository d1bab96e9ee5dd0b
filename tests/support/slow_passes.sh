# Sourced by the tmux checks after they made $scratch. A test build of the
# program logs every pass of its run loop that works longer than its bound,
# with what the pass did, to the file named here; fail_on_slow_passes ends
# the check with those lines when there is any.
# The checks drive the sanitized debug build, where a pass costs several
# times what it costs in the release build (the first frame alone takes
# 60-140 ms of processor there, on a busy machine): its bound is 300 ms.
# The release build's 50 ms is held by bench/responsive.sh.
QUENDRAL_SLOW_PASS_LOG="$scratch/slow-passes.log"
QUENDRAL_SLOW_PASS_MS=${QUENDRAL_SLOW_PASS_MS:-300}
export QUENDRAL_SLOW_PASS_LOG QUENDRAL_SLOW_PASS_MS
fail_on_slow_passes() {
  if [ -s "$QUENDRAL_SLOW_PASS_LOG" ]; then
    echo "run-loop passes longer than $QUENDRAL_SLOW_PASS_MS ms:" >&2
    cat "$QUENDRAL_SLOW_PASS_LOG" >&2
    exit 1
  fi
}
