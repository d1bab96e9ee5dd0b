#!/bin/sh
# Names whose characters join into one cluster, as a person sees them in
# tmux: a family emoji joined by ZWJ and a Hangul syllable written as its
# jamo, taking the rows of other names in a panel (renamed, then the panel
# refreshed), the cursor on the family so that the foot names it too.
# Every row of the screen keeps its borders and column lines in the
# header's columns, and nothing of the names before shows. Then a name cut
# with "…" where a family stands, and the rows drawn over it. tmux draws such
# a cluster in fewer columns than its characters' widths add up to: how
# many is asked of tmux itself, and the check counts the cluster as that.
#   sh tests/names_with_joined_characters.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=joined
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch names-joined
mkdir -p "$scratch/files"
family=$(printf '\360\237\221\250\342\200\215\360\237\221\251\342\200\215\360\237\221\247')
jamo=$(printf '\341\204\200\341\205\241')
for name in famXXXXXX.txt hanYYY.txt plain.txt; do
  echo 1 >"$scratch/files/$name"
  touch -d '2024-05-06 07:08' "$scratch/files/$name"
done

tmux -L "$sock" -f /dev/null new-session -d -s joined -x 100 -y 20 "$program $scratch/files $scratch/home"
wait_for "famXXXXXX.txt"
mv "$scratch/files/famXXXXXX.txt" "$scratch/files/fam$family.txt"
mv "$scratch/files/hanYYY.txt" "$scratch/files/han$jamo.txt"
keys C-r
wait_gone "XXXXXX"
wait_gone "YYY"
keys Down
wait_for "║fam$family"  # the foot names the entry under the cursor

# The columns tmux gives each cluster: where its cursor stands after it.
columns_of() {
  tmux -L "$sock" new-session -d -s probe -x 20 -y 2 "printf '%s' '$1'; sleep 60"
  sleep 0.3
  tmux -L "$sock" display-message -p -t probe '#{cursor_x}'
  tmux -L "$sock" kill-session -t probe
}
family_columns=$(columns_of "$family")
jamo_columns=$(columns_of "$jamo")

fail() { echo "$1" >&2; screen >&2; exit 1; }
# Every other character on these rows takes one column: with the clusters
# counted as tmux draws them, a character's index is its column. The first
# ROWS rows are checked, rows 1 to LIST of them (the header and the
# entries) for the header's LINES column lines and borders.
#   check_rows WIDTH ROWS LIST LINES
check_rows() {
  screen | WIDTH="$1" ROWS="$2" LIST="$3" LINES="$4" FAMILY="$family" JAMO="$jamo" FAMILY_COLUMNS="$family_columns" \
    JAMO_COLUMNS="$jamo_columns" python3 -c '
import os, sys
w, n_rows, n_list, n_lines = (int(os.environ[k]) for k in ("WIDTH", "ROWS", "LIST", "LINES"))
rows = sys.stdin.read().split("\n")[:n_rows]
for name in ("FAMILY", "JAMO"):
    rows = [r.replace(os.environ[name], "#" * int(os.environ[name + "_COLUMNS"])) for r in rows]
lines = lambda r: [i for i, c in enumerate(r) if c in "\u2502\u2551"]
header = lines(rows[1])
half = w // 2
bad = [n for n, r in enumerate(rows) if len(r) != w or (n >= 1 and n <= n_list and lines(r) != header)
       or (n > 0 and (r[0] != "\u2551" or r[half - 1] != "\u2551" or r[half] != "\u2551" or r[w - 1] != "\u2551"))]
if len(header) != n_lines or bad:
    sys.exit("rows out of their columns: %s (header lines at %s)" % (bad, header))
'
}
check_rows 100 17 5 8 || fail "a row of the panels left its columns"
shows "fam$family" || fail "the family name is not shown"

# A name cut with "…" where the family stands, in both panels at 80
# columns, then painted over by the folder above after Enter on "..".
tmux -L "$sock" kill-session -t joined
mkdir -p "$scratch/cut"
for name in f1.txt f2.txt f3.txt f4.txt f5.txt f6.txt "aaaaaaaaaaaaaaaaaaaa${family}bbbbbbbbbbb.txt"; do
  echo 1 >"$scratch/cut/$name"
  touch -d '2024-05-06 07:08' "$scratch/cut/$name"
done
tmux -L "$sock" -f /dev/null new-session -d -s joined -x 80 -y 24 "$program $scratch/cut $scratch/cut"
wait_for "f6.txt"
wait_for "aaaaaaaaaaaaaaaaaaaa"
check_rows 80 21 18 6 || fail "a row with the cut name left its columns"
keys Enter
wait_cursor cut
check_rows 80 21 18 6 || fail "a row drawn over the cut name left its columns"
# The right panel still shows the cut name: nothing of the family before "…".
shows "aaaaaaaaaaaaaaaaaaaa…" || fail "the long name is not cut where the family starts"
echo "ok"
