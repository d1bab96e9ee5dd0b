# Sourced by the tmux checks. The search helper that a check's program
# starts stays ten minutes after the program, holding index.lock in the
# check's own cache folder: end_helper ends it with the check, so that no
# helper of a finished check goes on indexing beside the rest of the suite.
#   end_helper "$scratch/cache"
end_helper() {
  lock="$1/quendral/index.lock"
  for fd_dir in /proc/[0-9]*/fd; do
    if ls -l "$fd_dir" 2>/dev/null | grep -qF "$lock"; then
      pid=${fd_dir#/proc/}
      kill "${pid%/fd}" 2>/dev/null || true
    fi
  done
}
