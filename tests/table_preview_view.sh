#!/bin/sh
# F3 on table files and Alt+Enter on data files, as a person sees them: a
# WAL SQLite database shows its tables and view (and nothing is written
# beside it), a Parquet file its row count and cells, a dBASE table its
# field list, one that cannot be read its bytes, with why;
# Alt+Enter on the table tells its code page and last change, on a module
# its channels. The program runs in a private tmux server with its
# own HOME and XDG folders.
#   sh tests/table_preview_view.sh path/to/quendral path/to/t.parquet
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=tables
. "$here/support/tmux_screen.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
parquet=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmux_scratch tables
cd "$scratch"
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

sqlite3 "$scratch/files/shop.db" "PRAGMA journal_mode=WAL; CREATE TABLE b(x); CREATE TABLE a(y);
  INSERT INTO a VALUES (1); CREATE VIEW v AS SELECT y FROM a;" >/dev/null
cp "$parquet" "$scratch/files/t.parquet"
python3 - "$scratch/files" <<'PY'
import struct, sys
folder = sys.argv[1]
# A dBASE III table of two records: NAME C(300) and QTY N(5), changed on
# 2024-03-07, its language-driver byte 0x03 (code page 1252).
fields = [(b"NAME", b"C", 300), (b"QTY", b"N", 5)]
header_length = 32 + 32 * len(fields) + 1
record_length = 1 + 300 + 5
head = struct.pack("<BBBBIHH", 0x03, 124, 3, 7, 2, header_length, record_length) + bytes(17) + b"\x03" + bytes(2)
for name, kind, length in fields:
    d = bytearray(32)
    d[0:len(name)] = name
    d[11:12] = kind
    d[16] = length & 0xFF
    d[17] = length >> 8 if kind == b"C" else 0
    head += bytes(d)
records = b" " + b"hexbolt".ljust(300) + b"   12" + b" " + b"wingnut".ljust(300) + b"   40"
open(folder + "/t.dbf", "wb").write(head + b"\x0d" + records)
# The same table, its header's length set past the end of the file.
open(folder + "/badhdr.dbf", "wb").write(head[:8] + b"\xff\xff" + head[10:] + b"\x0d" + records)
# A ProTracker module of four channels.
mod = bytearray(1084)
mod[0:4] = b"Tune"
mod[950] = 1
mod[1080:1084] = b"M.K."
open(folder + "/tune.mod", "wb").write(bytes(mod))
PY

# Starts the program on a file of the files folder.
start() {
  tmux -L "$sock" has-session -t keep 2>/dev/null || tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t tables >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s tables -x 160 -y 40 "$program $scratch/files/$1"
  wait_cursor "$1"
  sleep 0.3
}
expect() {
  if ! shows "$1"; then
    echo "the screen did not show: $1" >&2
    screen >&2
    exit 1
  fi
}

start shop.db
keys F3
wait_for "a · 1 row"
expect "CREATE TABLE a(y)"
expect "b · 0 rows"
expect "v (view) "
for journal in shop.db-wal shop.db-shm; do
  if [ -e "$scratch/files/$journal" ]; then
    echo "F3 left $journal beside the database" >&2
    exit 1
  fi
done

start t.parquet
keys F3
wait_for "t.parquet: 3 rows"
expect "hexbolt"
expect "wingnut"

start t.dbf
keys F3
wait_for "t · 2 rows"
expect "NAME C(300), QTY N(5)"

# A table that cannot be read is viewed as it is, its bytes in hex, the
# reason on the viewer's status row.
start badhdr.dbf
keys F3
wait_for "badhdr.dbf: Not a dBase table Quendral reads"
wait_for "00000000"

start t.dbf
keys M-Enter
wait_for "Code page"
screen | grep -qE "Code page +1252" || { echo "no code page 1252" >&2; screen >&2; exit 1; }
screen | grep -qE "Last changed +2024-03-07" || { echo "no last change" >&2; screen >&2; exit 1; }

start tune.mod
keys M-Enter
wait_for "Channels"
screen | grep -qE "Channels +4" || { echo "no channels 4" >&2; screen >&2; exit 1; }
fail_on_slow_passes
echo "F3 shows the tables of SQLite, Parquet and dBASE files, and Alt+Enter the facts of tables and modules"
