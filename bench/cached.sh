# shellcheck shell=sh
# Sourced by the benchmarks whose inputs take long to make (trees of many
# files, encoded media, model files): each input is made once and kept in
# ${QUENDRAL_BENCH_CACHE:-~/.cache/quendral-bench}, under a name that says
# its size, so that a second run starts measuring at once.
#
#   cached NAME COMMAND [ARG]...
#       prints the path of the cached input NAME (a file or a folder).
#       When it is missing, runs COMMAND ARG... PATH, where PATH is a
#       scratch name beside it for COMMAND to make, and renames PATH to
#       NAME once COMMAND succeeds: an input cut short by a failure or an
#       interrupt is never taken for a whole one. COMMAND's output goes to
#       the standard error.
#   linked_copy FROM DEST
#       DEST made a tree of hard links to FROM (a cached input), quick to
#       make, for benches that read the files, rename them or remove them
#       but never write into them; a plain copy when DEST lies on another
#       file system.

bench_cache=${QUENDRAL_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quendral-bench}

cached() {
  _cached_path="$bench_cache/$1"
  shift
  if [ ! -e "$_cached_path" ]; then
    mkdir -p "$bench_cache"
    echo "Making $_cached_path (kept for the next runs) ..." >&2
    rm -rf "$_cached_path.part"
    if ! "$@" "$_cached_path.part" >&2; then
      rm -rf "$_cached_path.part"
      echo "could not make $_cached_path" >&2
      return 1
    fi
    mv "$_cached_path.part" "$_cached_path"
  fi
  echo "$_cached_path"
}

linked_copy() {
  cp -al "$1" "$2" 2>/dev/null || { rm -rf "$2"; cp -a "$1" "$2"; }
}
