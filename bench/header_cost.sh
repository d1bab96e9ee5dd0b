#!/bin/sh
# What including a header costs: the lines the compiler reads after the
# preprocessor (-E -P) for a file that includes only that header, for every
# header that a file of another folder includes. Prints the heaviest first,
# with the share beyond the standard library's <filesystem> and <string>
# (which most headers pull in anyway), and how many pass 20,000 lines.
#   sh bench/header_cost.sh [build folder with compile_commands.json] [how many]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/bench/figures.sh"
build=${1:-$root/build/test}
top=${2:-25}
commands="$build/compile_commands.json"
[ -f "$commands" ] || { echo "no $commands: configure the build first" >&2; exit 2; }
# The include roots and definitions of one app file and one core file: every
# folder's include root is a subset of their union.
flags=$(python3 - "$commands" <<'PY'
import json, shlex, sys
seen = []
for entry in json.load(open(sys.argv[1])):
    for arg in shlex.split(entry["command"]):
        if (arg.startswith("-I") or arg.startswith("-isystem") or arg.startswith("-D") or arg.startswith("-std=")) and arg not in seen:
            seen.append(arg)
print(" ".join(shlex.quote(a) for a in seen))
PY
)
cost() { printf '#include %s\n' "$1" | eval "g++ -x c++ $flags -E -P -" 2>/dev/null | wc -l; }
base_fs=$(cost '<filesystem>')
base_string=$(cost '<string>')
echo "<filesystem> alone: $base_fs lines; <string> alone: $base_string lines"
# Headers named by an include in a file of another folder.
cd "$root"
grep -rhoE '#include "(core|app)/[^"]+\.h"' --include='*.cpp' --include='*.h' core app 2>/dev/null |
  sed -E 's/#include "(.*)"/\1/' | sort -u >/tmp/header_cost.$$.list
over=0
while read -r header; do
  [ -f "$header" ] || continue
  lines=$(cost "\"$header\"")
  echo "$lines $header"
done </tmp/header_cost.$$.list | sort -rn >/tmp/header_cost.$$.out
rm -f /tmp/header_cost.$$.list
over=$(awk '$1 > 20000' /tmp/header_cost.$$.out | wc -l)
total=$(wc -l </tmp/header_cost.$$.out)
head -n "$top" /tmp/header_cost.$$.out | awk -v fs="$base_fs" '{printf "%8d  (%+d beyond <filesystem>)  %s\n", $1, $1 - fs, $2}'
figure_header
figure "headers included across files" "$total" "" 1 "" none 0
figure "of them over 20,000 lines" "$over" "" 1 "" none 0
figure "the heaviest, lines (<filesystem>)" "$(head -1 /tmp/header_cost.$$.out | cut -d' ' -f1)" "$base_fs" 1 "" none 0
rm -f /tmp/header_cost.$$.out
