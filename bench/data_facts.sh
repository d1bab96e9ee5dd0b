#!/bin/sh
# What F3 and the Properties view do to describe data files, through the
# program's own entries (bench/data/data_facts_driver.cpp):
# - F3 on a large snappy Parquet file of 20 columns (made with the tests'
#   Parquet writer by bench/data/parquet_maker.cpp): the time to its view,
#   the time of its footer alone, and the bytes it reads (/proc/self/io)
#   next to the footer plus the first page of each column;
# - F3 on a large SQLite database next to the `sqlite3` shell running the
#   same statements (the table list, then each table's count and first 20
#   rows, each view's first 20 rows) on the same immutable file, in the
#   same rounds; F3 is timed inside the driver (the program is running
#   when F3 is pressed), the shell with its start, and a second line gives
#   the driver with its start as well;
# - the Properties view's facts of a large GPX track next to
#   `gpsbabel -i gpx -f it -o unicsv -F /dev/null`, in the same rounds.
# Builds the release driver first. Not run in CI.
#
#   sh bench/data_facts.sh [--dir DIR] [--parquet-mb N] [--sqlite-mb N] [--gpx-mb N] [--runs N]
#
# Goals: the Parquet view within 50 ms, its footer within 10 ms, no more
# bytes read than the footer and one page a column; the SQLite preview and
# the GPX facts each within the time of their peer.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
parquet_mb=1024
sqlite_mb=1024
gpx_mb=64
runs=5
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --parquet-mb) parquet_mb=$2; shift 2 ;;
    --sqlite-mb) sqlite_mb=$2; shift 2 ;;
    --gpx-mb) gpx_mb=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done
# The program reads GPX files of at most 64 MiB.
[ "$gpx_mb" -le 64 ] || { echo "--gpx-mb: at most 64" >&2; exit 2; }
command -v sqlite3 >/dev/null || { echo "sqlite3 is needed (apt-get install sqlite3)" >&2; exit 2; }
command -v gpsbabel >/dev/null || { echo "gpsbabel is needed (apt-get install gpsbabel)" >&2; exit 2; }

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_data_facts_driver quendral_parquet_maker
driver="$here/build/bench/bench/quendral_data_facts_driver"
maker="$here/build/bench/bench/quendral_parquet_maker"

scratch=$(mktemp -d "$dir/quendral-data-facts-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
export XDG_CACHE_HOME="$scratch/cache"

# Each input is made once and kept in the bench cache (bench/cached.sh).
# Parquet: the maker prints the row count, the footer's bytes and the
# bytes of the first pages.
make_parquet() {
  mkdir -p "$1" && "$maker" "$1/t.parquet" "$parquet_mb" >"$1/made"
}
parquet=$(cached "data-facts-parquet-$parquet_mb" make_parquet)
read -r parquet_rows footer_bytes first_page_bytes <"$parquet/made"
echo "$parquet_rows rows; footer $footer_bytes bytes, first pages $first_page_bytes bytes" >&2
parquet_size=$(($(stat -c %s "$parquet/t.parquet") / 1048576))
: >"$scratch/parquet"
for _ in $(seq "$runs"); do "$driver" parquet "$parquet/t.parquet" >>"$scratch/parquet"; done

# SQLite: one large table, two small ones (one with a double quote in its
# name) and a view.
sqlite_rows=$((sqlite_mb * 1048576 / 160))
make_sqlite() {
  sqlite3 "$1" >/dev/null <<EOF
PRAGMA journal_mode = OFF;
PRAGMA synchronous = OFF;
CREATE TABLE kinds(name TEXT, label TEXT);
INSERT INTO kinds VALUES ('a', 'arrival'), ('d', 'departure'), ('t', 'transfer');
CREATE TABLE "odd ""name"""(x);
CREATE TABLE events(id INTEGER PRIMARY KEY, at TEXT, kind TEXT, amount REAL, note TEXT, payload BLOB);
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $sqlite_rows)
INSERT INTO events SELECT i, datetime(1700000000 + i * 7, 'unixepoch'), substr('adt', i % 3 + 1, 1),
  (i * 7919 % 100000) / 100.0, hex(randomblob(24)), randomblob(64) FROM n;
CREATE VIEW large_amounts AS SELECT id, at, amount FROM events WHERE amount > 990;
EOF
}
db=$(cached "data-facts-$sqlite_mb.db" make_sqlite)
sqlite_size=$(($(stat -c %s "$db") / 1048576))
# The preview's statements, in its order: the list, then per table its
# count and first rows, per view its first rows.
list="SELECT name, type, coalesce(sql, '') FROM sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite_%' ORDER BY type, name"
sqlite3 -readonly -separator '	' "file:$db?immutable=1" "$list" |
  awk -F '	' '{ gsub(/"/, "\"\"", $1); q = "\"" $1 "\""
                 if ($2 == "table") print "SELECT count(*) FROM " q ";"
                 print "SELECT * FROM " q " LIMIT 20;" }' >"$scratch/statements.sql"
{ echo "$list;"; cat "$scratch/statements.sql"; } >"$scratch/all.sql"
take_turns "$runs" "$scratch/t" \
  quendral "'$driver' table '$db' '$scratch/t.in_process'" \
  sqlite3 "sqlite3 -readonly 'file:$db?immutable=1' <'$scratch/all.sql'"
for left in "$db"-*; do
  [ ! -e "$left" ] || { echo "$left was left beside the database" >&2; exit 1; }
done

# GPX: one track of points with elevations and times, a little under the
# size asked.
make_gpx() {
  awk -v limit=$((gpx_mb * 1048576 - 4096)) 'BEGIN {
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
  print "<gpx version=\"1.1\" creator=\"bench\" xmlns=\"http://www.topografix.com/GPX/1/1\">"
  print "<trk><name>long walk</name><trkseg>"
  size = 200
  for (i = 0; size < limit; i++) {
    s = i % 86400
    line = sprintf("<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele><time>2024-03-%02dT%02d:%02d:%02dZ</time></trkpt>",
                   47.0 + i * 0.0000011, 8.0 + i * 0.0000007, 400 + (i % 500) / 10, 1 + int(i / 86400),
                   int(s / 3600), int(s / 60) % 60, s % 60)
    print line
    size += length(line) + 1
  }
  print "</trkseg></trk></gpx>"
}' >"$1"
}
gpx=$(cached "data-facts-$gpx_mb.gpx" make_gpx)
gpx_size=$(($(stat -c %s "$gpx") / 1048576))
take_turns "$runs" "$scratch/g" \
  quendral "'$driver' props '$gpx'" \
  gpsbabel "gpsbabel -i gpx -f '$gpx' -o unicsv -F /dev/null"

figure_header
figure "F3 on a $parquet_size MiB Parquet, 20 columns (ms)" "$(median "$scratch/parquet" 1)" - 1 ms "at most" 50
figure "its footer (ms)" "$(median "$scratch/parquet" 2)" - 1 ms "at most" 10
figure "bytes read, vs footer + a page a column (KiB)" "$(median "$scratch/parquet" 3)" \
  "$((footer_bytes + first_page_bytes))" 1024 KiB ratio 1
figure "the same from the disk (KiB)" "$(median "$scratch/parquet" 4)" - 1024 KiB none -
figure "the first F3, with the codec's library (KiB)" "$(median "$scratch/parquet" 5)" - 1024 KiB none -
figure "F3 on a $sqlite_size MiB SQLite database (ms)" "$(median "$scratch/t.in_process")" "$(median "$scratch/t.sqlite3")" \
  1 ms ratio 1
figure "the same with a process's start (ms)" "$(median "$scratch/t.quendral")" "$(median "$scratch/t.sqlite3")" \
  1 ms none -
figure "facts of a $gpx_size MiB GPX (ms)" "$(median "$scratch/g.quendral")" "$(median "$scratch/g.gpsbabel")" 1 ms ratio 1
