#!/bin/sh
# Start-up time of `quendral --version` next to doing nothing at all
# (/bin/true) and next to another terminal file manager (mc --version), in
# one hyperfine run. Builds the release program first; installs hyperfine
# and mc from Debian when they are missing.
#
#   sh bench/startup.sh [extra hyperfine options, e.g. --export-markdown out.md]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

sh "$here/scripts/install-deps.sh" hyperfine mc

make -C "$here" --no-print-directory build
quendral="$here/build/release/app/quendral"

# No shell between hyperfine and the programs: the numbers are the programs'.
exec hyperfine --shell=none --warmup 20 --min-runs 200 "$@" \
  --command-name "quendral --version" "$quendral --version" \
  --command-name "/bin/true" "/bin/true" \
  --command-name "mc --version" "mc --version"
