#!/bin/sh
# Reading a large workbook into text through Quendral's workbook reader
# next to xlsx2csv and to `unzip -p` (which only inflates the parts), on
# the same file, in the same run, with the peak memory of each. The script
# makes the file: one sheet of 100,000 rows of 10 cells (1,000,000 cells:
# shared strings, plain numbers, dates and percentages). Builds the release
# driver first (bench/extract/sheet_text_driver.cpp, reading as the indexer
# does: every cell, the text streamed out). All output is discarded. Not
# run in CI. One line a run and program with the load average beside it,
# then one line a figure: what, Quendral, peer, ratio, goal, met or not.
#
#   sh bench/sheet_text.sh [--dir DIR] [--rows N] [--runs N] [--pair-runs N]
#   (--pair-runs: more turns of the program and unzip -p alone, default 0)
#
# Goal: the text takes no longer than xlsx2csv, and no longer than twice
# `unzip -p` inflating the parts.
#
# Measured 2026-12-12 on a busy shared machine (Debian 12, 8 CPUs, load
# 9 to 19), the file as made here (10,445,476 bytes; a 40 MB sheet part),
# five runs each, CPU seconds:
#   quendral text  0.38 to 0.56 s (median 0.43)   peak 4,460 KiB
#   xlsx2csv       4.00 to 4.58 s (median 4.29)   peak 17,760 KiB
#   unzip -p       0.23 to 0.25 s (median 0.24)   peak 2,860 KiB
# About 1.8 x unzip -p at the median; nearly a third of it is zlib's
# inflate itself. Under the heaviest load single runs reached 2.3 x.
# Measured 2026-12-14 after the sheet walk stopped comparing element names
# and cell types as strings (a cell's type is read once, at its start tag),
# same file, five runs each taking turns, load average 17 to 19 on 8 CPUs:
#   quendral text  cpu 0.44 to 0.67 s (median 0.50)   peak 4,484 KiB
#   xlsx2csv       cpu 5.06 to 5.66 s (median 5.12)   peak 17,664 KiB
#   unzip -p       cpu 0.28 to 0.33 s (median 0.28)   peak 2,724 KiB
# 1.79 x unzip -p in CPU at the median, 1.37 x in wall time; on a quieter
# moment the same day 0.37 to 0.40 s against 0.23 to 0.27 s (1.5 x). Of
# what is left, a quarter is zlib (inflate and the CRC), a tenth the reads
# of the shared strings a cell names, scattered over the table.
# Measured 2026-12-17 after General and percent cells were rounded from
# their own digits (with two smaller cuts), the 50,000-row file the bench
# table uses, 31 turns each on 2 CPUs at load 2.5 to 2.7, wall:
#   quendral text  median 207 ms (233 ms before)   min 198 ms
#   unzip -p       median 129 ms                   min 125 ms
# 1.60 x (1.81 x before). In instructions (cachegrind) 1,776 M (1,997 M
# before) against unzip's 562 M: the program runs some 3.6 a cycle, unzip
# under 2, and the program's single runs swing from 0.19 to 0.31 s of CPU
# while unzip's stay within 0.01 s, so a busy moment of the machine moves
# the ratio: one run of the bench that day read 2.00 x, the next 1.75 x.
# Measured later the same day after the XML reader handed out whole tags
# and runs of text from its buffer (their ends found 16 bytes at a time),
# a cell went into the text in one append, and the shared strings were
# held end to end and fetched ahead; same file, 31 turns each on 1 CPU at
# load 3.5 to 4.0, wall:
#   quendral text  median 194 ms (227 ms before)   min 188 ms (218 before)
#   unzip -p       median 139 ms                   min 135 ms
# 1.40 x (1.63 x before); instructions 1,565 M (1,771 M before), peak
# 4,212 KiB (4,452 before). The program's runs are bimodal on this shared
# machine: 0.18 to 0.21 s most of the time, 0.30 to 0.35 s in stretches,
# while unzip's stay at 0.13 to 0.16 s (at some 3.6 instructions a cycle
# the program loses more than unzip when its CPU is shared); the bench's
# turn after xlsx2csv fell in such stretches in both runs that hour
# (2.06 x and 2.00 x in wall time, 2.00 x in CPU).
# Measured later the same day after a package's members of at most 64 MiB
# were inflated whole by libdeflate (core/zip/zip_member_whole.h) instead
# of by zlib in pieces, the CRC-32 by libdeflate too; same file, 31 turns
# each on 2 CPUs at load 1.9 to 4, the machine in one of its slow stretches
# throughout, wall:
#   quendral text  median 291 ms (346 ms before)   min 176 ms (198 before)
#   unzip -p       median 166 ms                   min 140 ms
# 1.75 x (2.09 x before; turn by turn 1.04 to 2.20, 1.26 to 2.50 before);
# instructions 1,379 M (1,572 M before), of which libdeflate's some 160 M
# where zlib's inflate and CRC took 364 M. Peak 28,400 KiB (4,200 before):
# the sheet's 20 MiB are held while it is read, and the system's zeroing of
# those fresh pages is now a tenth of the time. The bench's own runs that
# hour: 1.94 x and 1.75 x in wall time, 1.88 x and 1.69 x in CPU.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
rows=100000
runs=3
pair_runs=0
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rows) rows=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --pair-runs) pair_runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" xlsx2csv unzip time bc python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_sheet_text_driver -j 2 >/dev/null
driver="$build/bench/quendral_sheet_text_driver"

work="$dir/quendral-sheet-bench"
mkdir -p "$work"
file="$work/cells-$rows.xlsx"
if [ ! -f "$file" ]; then
  python3 - "$file" "$rows" <<'PY'
import random, sys, zipfile
path, rows = sys.argv[1], int(sys.argv[2])
rng = random.Random(11)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(3, 12))) for _ in range(20000)]
cols = "ABCDEFGHIJ"
sheet = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>']
for r in range(1, rows + 1):
    cells = []
    for c in range(10):
        ref = "%s%d" % (cols[c], r)
        if c < 4:
            cells.append('<c r="%s" t="s"><v>%d</v></c>' % (ref, rng.randrange(len(words))))
        elif c < 7:
            cells.append('<c r="%s"><v>%s</v></c>' % (ref, repr(rng.uniform(-1e6, 1e6))))
        elif c == 7:
            cells.append('<c r="%s" s="1"><v>%d.%d</v></c>' % (ref, rng.randint(20000, 50000), rng.randint(0, 99)))
        elif c == 8:
            cells.append('<c r="%s" s="2"><v>%s</v></c>' % (ref, repr(rng.random())))
        else:
            cells.append('<c r="%s"><v>%d</v></c>' % (ref, rng.randint(0, 10**9)))
    sheet.append('<row r="%d">%s</row>' % (r, "".join(cells)))
sheet.append("</sheetData></worksheet>")
shared = ['<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
          '<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="%d" uniqueCount="%d">' % (len(words), len(words))]
shared += ["<si><t>%s</t></si>" % w for w in words]
shared.append("</sst>")
ns = 'xmlns="http://schemas.openxmlformats.org/package/2006/relationships"'
rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("[Content_Types].xml",
               '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
               '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
               '<Default Extension="xml" ContentType="application/xml"/>'
               '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
               '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
               '<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
               '<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
               '</Types>')
    z.writestr("_rels/.rels", '<Relationships %s><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % (ns, rel))
    z.writestr("xl/workbook.xml",
               '<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="%s">'
               '<sheets><sheet name="Cells" sheetId="1" r:id="rId1"/></sheets></workbook>' % rel)
    z.writestr("xl/_rels/workbook.xml.rels",
               '<Relationships %s><Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
               '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
               '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/></Relationships>' % (ns, rel, rel, rel))
    z.writestr("xl/styles.xml",
               '<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">'
               '<numFmts count="1"><numFmt numFmtId="164" formatCode="0.0%"/></numFmts>'
               '<cellXfs count="3"><xf numFmtId="0"/><xf numFmtId="14" applyNumberFormat="1"/><xf numFmtId="164" applyNumberFormat="1"/></cellXfs></styleSheet>')
    z.writestr("xl/sharedStrings.xml", "".join(shared))
    z.writestr("xl/worksheets/sheet1.xml", "".join(sheet))
PY
fi
size=$(stat -c %s "$file")
echo "file: $file, $size bytes, $rows rows of 10 cells"

# One run of a command: wall seconds, CPU seconds (user + system) and peak
# RSS in KiB. On a shared machine the CPU seconds are the steadier figure.
measure() {
  /usr/bin/time -f "%e %U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  set -- $(cat "$work/time.txt")
  echo "$1 $(echo "$2 + $3" | bc) $4"
}

# One line a run and program (wall, CPU and peak, the load average beside
# them), the three programs taking turns; then one line a figure: what,
# Quendral, peer, ratio, goal, met or not, from the medians.
: >"$work/q.txt"
: >"$work/x.txt"
: >"$work/u.txt"
# turn RUN SIDE: one run of side q (the program), x (xlsx2csv) or u (unzip
# -p), its figures kept and its line printed with the load beside it.
turn() {
  local label
  case $2 in
    q) label="quendral text"; set -- "$1" "$2" "$driver" "$file" ;;
    x) label="xlsx2csv     "; set -- "$1" "$2" xlsx2csv "$file" ;;
    u) label="unzip -p     "; set -- "$1" "$2" unzip -p "$file" ;;
  esac
  local run=$1 side=$2 load
  load=$(cut -d' ' -f1 /proc/loadavg)
  shift 2
  set -- $(measure "$@")
  echo "$*" >>"$work/$side.txt"
  echo "$run  $label  ${1} s  cpu ${2} s  peak ${3} KiB  load $load"
}
# xlsx2csv in the first run only: some 4 s a run, nearly all of the
# bench's time at three, and some 16 times the program's (0.06 x of its
# 1.0 goal in the tables), so that one run of it decides that figure as
# well as a median would; the runs of the program and of unzip -p, whose
# goal has the narrow margin, stay.
i=0
while [ "$i" -lt "$runs" ]; do
  i=$((i + 1))
  for side in q $([ "$i" -eq 1 ] && echo x) u; do turn "run $i" "$side"; done
done
# More turns of the pair the goal compares (a run of each a few tenths of a
# second, where one slow moment moved a median of three by half), who goes
# first changing every turn; xlsx2csv's seconds a run are not repeated.
j=0
while [ "$j" -lt "$pair_runs" ]; do
  j=$((j + 1))
  for side in $([ $((j % 2)) -eq 1 ] && echo "u q" || echo "q u"); do turn "pair $j" "$side"; done
done

echo
figure_header
figure "workbook text, wall (unzip -p)" "$(median "$work/q.txt" 1)" "$(median "$work/u.txt" 1)" 1 s ratio 2
figure "workbook text, cpu (unzip -p)" "$(median "$work/q.txt" 2)" "$(median "$work/u.txt" 2)" 1 s ratio 2
figure "workbook text, wall (xlsx2csv)" "$(median "$work/q.txt" 1)" "$(median "$work/x.txt" 1)" 1 s ratio 1
figure "workbook text, peak (unzip -p)" "$(median "$work/q.txt" 3)" "$(median "$work/u.txt" 3)" 1 KiB none 0
