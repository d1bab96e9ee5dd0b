#!/bin/sh
# Start-up time of `quendral --version` next to doing nothing at all
# (/bin/true) and next to another terminal file manager (mc --version), in
# the same rounds (one run of each in turn, medians). Builds the release
# program first; installs mc from Debian when it is missing. No goal here:
# bench/light_start.sh holds the goals of a start.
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

make -C "$here" --no-print-directory build
quendral="$here/build/release/app/quendral"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM
take_turns 20 "$scratch/warm" quendral "'$quendral' --version" true /bin/true mc "mc --version"
take_turns "$runs" "$scratch/times" quendral "'$quendral' --version" true /bin/true mc "mc --version"
figure_header
figure "quendral --version (mc --version)" "$(median "$scratch/times.quendral")" "$(median "$scratch/times.mc")" \
  1 ms none 0
figure "quendral --version (/bin/true)" "$(median "$scratch/times.quendral")" "$(median "$scratch/times.true")" \
  1 ms none 0
