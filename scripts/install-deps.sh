#!/bin/sh
# Installs the Debian packages that are missing: those named on the command
# line; without names those of scripts/packages.txt (building and running);
# with --tests those of scripts/test-packages.txt as well (tests and
# benchmarks).
# Runs apt-get update only when something has to be installed.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
listed() { grep -v '^#' "$1" | grep -v '^$'; }
if [ "${1:-}" = --tests ]; then
  wanted="$(listed "$here/packages.txt") $(listed "$here/test-packages.txt")"
elif [ $# -gt 0 ]; then
  wanted="$*"
else
  wanted=$(listed "$here/packages.txt")
fi
# One dpkg-query for them all: one per package took seconds for the lists.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $wanted 2>/dev/null |
  awk '$2 == "install" && $3 == "ok" && $4 == "installed" { print $1 }' || true)
missing=$(printf '%s\n' "$installed" | WANTED="$wanted" awk '{ have[$1] = 1 }
  END { n = split(ENVIRON["WANTED"], w, /[ \t\n]+/)
        for (i = 1; i <= n; i++) if (w[i] != "" && !(w[i] in have)) printf " %s", w[i] }')
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO=sudo
echo "Installing:$missing" >&2
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
