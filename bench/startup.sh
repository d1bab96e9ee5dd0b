#!/bin/sh
# Start-up time of `quendral --version` next to doing nothing at all
# (/bin/true) and next to another terminal file manager (mc --version), in
# the same rounds (one run of each in turn, medians). Builds the release
# program first (unless QUENDRAL names a build); installs mc from Debian
# when it is missing. No goal here: bench/light_start.sh holds the goals of
# a start.
#
#   sh bench/startup.sh [--runs N]      (default 200)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
runs=200
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" mc

# QUENDRAL=path/to/quendral measures that build instead of a fresh one.
if [ -z "${QUENDRAL:-}" ]; then
  make -C "$here" --no-print-directory build
  QUENDRAL="$here/build/release/app/quendral"
fi
case $QUENDRAL in /*) quendral=$QUENDRAL ;; *) quendral="$PWD/$QUENDRAL" ;; esac

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
take_turns 20 "$scratch/warm" quendral "'$quendral' --version" true /bin/true mc "mc --version"
take_turns "$runs" "$scratch/times" quendral "'$quendral' --version" true /bin/true mc "mc --version"
figure_header
figure "quendral --version (mc --version)" "$(median "$scratch/times.quendral")" "$(median "$scratch/times.mc")" \
  1 ms none 0
figure "quendral --version (/bin/true)" "$(median "$scratch/times.quendral")" "$(median "$scratch/times.true")" \
  1 ms none 0
