#!/bin/sh
# Start-up time of `quendral --version` next to doing nothing at all
# (/bin/true) and next to another terminal file manager (mc --version), in
# one hyperfine run. Builds the release program first; installs hyperfine
# and mc from Debian when they are missing.
#
#   sh bench/startup.sh [extra hyperfine options, e.g. --export-markdown out.md]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

missing=""
command -v hyperfine >/dev/null 2>&1 || missing="$missing hyperfine"
command -v mc >/dev/null 2>&1 || missing="$missing mc"
if [ -n "$missing" ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "Installing:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086
  $SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
fi

make -C "$here" --no-print-directory build
quendral="$here/build/release/app/quendral"

# No shell between hyperfine and the programs: the numbers are the programs'.
exec hyperfine --shell=none --warmup 20 --min-runs 200 "$@" \
  --command-name "quendral --version" "$quendral --version" \
  --command-name "/bin/true" "/bin/true" \
  --command-name "mc --version" "mc --version"
