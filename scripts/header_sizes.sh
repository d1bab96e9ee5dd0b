#!/bin/sh
# What a shared header costs every file that includes it: the lines the
# compiler reads after the preprocessor (g++ -std=c++20 -E -P, from the
# project root as CMake includes) for a file that includes only that
# header. A shared header is one under core/ or app/ that a file of another
# folder (of core/, app/, modules/, tests/ or bench/) includes.
# Prints "<lines> <header>", the heaviest first.
#
#   sh scripts/header_sizes.sh [--max LINES] [--jobs N]
#
# With --max it prints only the headers over LINES and fails when there is
# one (the header_sizes test runs it so). CXX names the compiler (g++).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
max=""
jobs=2
while [ $# -gt 0 ]; do
  case $1 in
    --max) max=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    *) echo "usage: $0 [--max LINES] [--jobs N]" >&2; exit 2 ;;
  esac
done
cxx=${CXX:-g++}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$root"

# "<including file> <header>" for every include of a project header, kept
# when the two stand in different folders.
grep -rHoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"(core|app)/[^"]+\.h"' \
    --include='*.h' --include='*.cpp' core app modules tests bench 2>/dev/null |
  sed -E 's/^([^:]+):.*"([^"]+)"$/\1 \2/' |
  awk '{ f = $1; h = $2; sub(/\/[^\/]*$/, "", f); sub(/\/[^\/]*$/, "", h); if (f != h) print $2 }' |
  sort -u >"$work/shared"

# One preprocessing a header, in parallel.
export cxx root
sed "s|\$| $work|" "$work/shared" | xargs -P "$jobs" -n 2 sh -c '
  [ -f "$root/$1" ] || exit 0
  if printf "#include \"%s\"\n" "$1" |
      "$cxx" -std=c++20 -D_LARGEFILE64_SOURCE -I"$root" -x c++ -E -P - 2>/dev/null >"$2/$$.i"; then
    echo "$(wc -l <"$2/$$.i") $1"
  else
    echo "0 $1 (does not preprocess on its own)"
  fi
  rm -f "$2/$$.i"' sh | sort -k1,1nr -k2 >"$work/sizes"

if [ -z "$max" ]; then
  cat "$work/sizes"
  exit 0
fi
awk -v max="$max" '$1 > max' "$work/sizes" >"$work/over"
if [ -s "$work/over" ]; then
  echo "shared headers over $max lines after the preprocessor (move heavy includes into the .cpp, forward-declare):"
  cat "$work/over"
  exit 1
fi
echo "$(wc -l <"$work/sizes") shared headers, none over $max lines; the heaviest: $(head -n 1 "$work/sizes")"
