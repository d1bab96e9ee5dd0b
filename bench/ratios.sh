#!/bin/sh
# Every benchmark at a small size, one after the other, and one table of
# all their figures: bench, what, Quendral, peer, ratio, goal, met; then
# how many figures met their goal and which did not. At the sizes below
# the benches of a warm whole run took 540 to 730 s on 4 cores of the
# development machine (642 and 702 s in two tables, 716, 732, 674 and 650 s
# in four more on a slower day, the encoder's same work 51, 63, 53 and 48 s
# there against 38 s; 735 s in the next, with the encoder at 16 passages
# and 18 s but most other benches a fifth to a third longer than in the
# table before, a 1 GB model read from the disk again: 15 s against 3;
# 701 s in one more, begun a minute after a build; 887 and 905 s in two
# later tables at a load of some 5, before the waits and repeats that
# measured nothing were cut: 45 windows of light_start's replays opened
# by a process each, responsive's relisting waiting out 3 s twice and its
# peaks read one after the other, pack_memory's runs one after the other,
# xlsx2csv three times, copy's checks on copies of their own, ilbmtoppm
# and xpmtoppm three times, the waits for a program to settle looking once
# a window; 814 s after those cuts, at a load of 10 to 12, where the
# same benches had taken 903 s with half of them made at a load of 12 to
# 18: the rest is measured work, and a loaded day's),
# by the moment of the machine it shares (the same bench 37 s in
# one table and 59 s in the next at the same load; 667 s at the sizes
# before the review's game was cut, the idle watch to 2 s and the MKV's
# calls to 10), the builds before them apart;
# the first run also makes the data the benches keep in their cache
# (bench/cached.sh). What is left is the measured work: bench/responsive.sh
# some 95 s, light_start some 75 s (55 of them its peaks on a million
# entries, bound by the processors), searchable's OCR some 45 s. The
# benches' own defaults are the sizes their goals speak of. A bench of a
# second or two takes 9 runs or more: with 3, a peer's median moved by a
# half from one table to the next (clamscan 339 and 557 ms); those whose
# program and peer do the same work, a few milliseconds a turn, take 15 to
# 21. Not run in CI.
#
#   sh bench/ratios.sh [--only NAME...]      (NAME: a bench, e.g. compare)
#
# Installs the test packages (`make test-deps`: the peers, and OpenBLAS, which
# the sgemm driver is built with only when found), then builds the release
# program (`make build`) and every bench driver
# (build/bench, as `make bench`) once (the benches' own configure and build
# of build/bench then pass at once), records the load average at the
# start and the end, and runs each bench with QUENDRAL_FIGURES set, so that
# each of its figures (bench/figures.sh) lands in one file. A bench that
# fails (or runs past ten minutes) gets a line saying so, the others run on,
# and the exit status is 1. Each bench's output is kept in a log beside the
# figures; the folder is printed at the end.
#
# The sizes (each bench's own options):
#   archive_copy      2,000 files, 7 rounds
#   archive_list      a tar.gz of 50 files of 1 MB, a zip of 10,000 members, 3 runs
#   archive_rewrite   a zip of 500 files of 100 KiB, 9 runs
#   ask               3 questions, a store of 100 files
#   bin_undo          2,000 files
#   board_frame       200 frames, 3 runs
#   bom_open          a bill of 20,000 assets, 3 runs
#   chat              a Qwen3 of the 1.7B shapes, 1 round of 4 tokens
#   checksums         100 files of 1 MiB, a file of 128 MiB, 3 runs
#   chess_core        perft(6) and kiwipete's perft(5), 20,000 games, 3 runs
#                     (a single run each was 0.45 to 2.3 x its peer from one
#                     table to the next, goal 2)
#   compare           two files of 20 MB, 3 runs
#   compare_folders   two trees of 10,000 files, 3 runs
#   compare_seek_stop two sparse files of 2 GiB, 3 stops
#   config_start      3 runs
#   convert           a 1-minute video, a million triangles, 7 runs (1.03
#                     to 1.21 x of the 1.05 goal over seven tables: the
#                     job's probes of the tool and of the streams add 15 to
#                     25 ms to ffmpeg's 300 to 500, once 76)
#   copy              a file of 256 MiB, 5,000 small files, 3 runs (each run
#                     flushes what it wrote: the disk's time, not the program's;
#                     at 64 MiB the move of the file met its goal, at 256 it
#                     did not; removing the 5,000 copied files takes this
#                     disk 1.3 to 2.5 s, most of the bench's time)
#   data_facts        a Parquet file and an SQLite database of 64 MB, a GPX
#                     track of 8 MiB, 11 runs (F3 on the database and the
#                     sqlite3 shell make the same reads, some 30 ms each: a
#                     slow moment of the machine on two of three turns
#                     decided the median)
#   disk_report       a cache folder of 20,000 files, 3 rounds
#   doc_text          an RTF of 1 MB, an ODT of 100 pages, 1 run
#   encoder           the pinned model's shapes (about 490 MB), 1 round of 16
#                     passages (the benchmark's 64 took 15 s here and numpy
#                     30 to 34 s, the bench 48 to 63 s; 16 take 4 s and
#                     9 to 11 s, 0.35 to 0.44 x, the bench 18 to 20 s)
#   find_dialog       a tree of 100,000 paths, 1 round of 3 queries, 5 plocate runs
#   first_frame       10,000 entries, 1 run (its figures have no goal: the
#                     goals of a start are light_start's)
#   game_list         300,000 games (keys go in while it lists: some 37 of
#                     them at this size), 3 runs
#   git_places        2,000 files, 2,000 commits, 61 runs (at 21 the @history
#                     line's difference of two medians of 4 to 5 ms went
#                     from 0.88 to 1.21 x git's from one table to the next)
#   go_frame          a 400-move game, 3 runs
#   helper_index      a tree of 200,000 paths, 5 rounds, idle 3 s
#   helper_roundtrip  2,000 trips
#   helper_search     a tree of 1,000,000 paths (the goal's; made once and
#                     kept), 1 round of 5 runs (at 20,000 the common name's
#                     330 hits gave 0.34 and 0.50 x of the 0.5 goal in two
#                     tables; at the million 0.35 x, 7 s)
#   image_open        an image of 64 MB, 3 runs
#   index_pass        10,000 files, 21 rounds
#   last_commits      100 entries, 2,000 commits, 3 runs
#   light_start       7 runs (first frames a few milliseconds apart, each
#                     timed to a piece of the pane's output, not to a poll
#                     of some milliseconds, the search helper running before
#                     the first start); the peak on a million entries
#                     (the size its goal speaks of: at 10,000 the
#                     program's own fixed size outweighs nnn's) in all ten
#                     turns the goal asks for, two turns side by side
#                     (some 55 s for the ten, bound by the processors: ten
#                     turns at once took as long); the 45 replays of the
#                     first screens through one control client (some 1 s,
#                     11 s with a process a window)
#   look              3 rounds of 6 stand-ins of 50 models
#   markup_text       a page of 5 MB, 3 runs
#   meaning_search    1,000,000 vectors (the goal's; made once and kept), 2
#                     rounds of 5 finds, one in each order (at 100,000 the
#                     find's fixed part outweighed numpy's scoring: 0.19 and
#                     0.28 x of the 0.2 goal in two tables; at the million
#                     0.04 and 0.05 x)
#   model_download    a file of 100 MB, 3 rounds
#   model_facts       a sparse GGUF of 8 GB, 40 shards, 3 runs
#   name_index        a tree of 1,000,000 paths (the goal's; kept), 7 runs
#                     (at 20,000 the walk on one thread gave 0.96 x of the
#                     1.0 goal in two tables; at the million the pool's
#                     walk 0.56 x, 10 s)
#   neural_facts      a 1 GB ONNX and a 500 MB TensorFlow Lite model, 1 run
#                     (onnx.load takes some 30 s of it, a thousand times ours)
#   pack_memory       a file of 16 MiB and 50 of 64 KiB, every kind, 3 runs
#                     (side by side: some 7 s, 17 s one after the other)
#   pdf_load          50 pages, 3 runs
#   pdf_text          100 pages, 3 runs
#   pictures          a 24-megapixel picture in five formats, 3 runs; the sixel
#                     pair 1 (img2sixel some 6 s a turn, at 0.07 to 0.09 x);
#                     ilbmtoppm and xpmtoppm in the first run only (some 1.6
#                     and 0.6 s a run, at 0.16 to 0.28 x)
#   properties        10,000 files, 5 runs; 11 starts of each setting
#   provenance_checks 4 outputs of 64 MiB, 3 runs
#   replace_in_files  10,000 files of 4 KiB, 3 runs
#   responsive        10,000 entries, bursts of 1,000, 1 run (3 of the goals,
#                     some 17 s a round: the worst key of one burst swung
#                     from 0.2 to 3.7 x nnn's between runs of one build in
#                     an earlier table, 0.08 to 0.29 x in the last), 2 s idle,
#                     20,000 for the peaks (read side by side), 50,000 files into the zip (fewer
#                     and the room check is over before Esc), 1,000 copied
#   review            a 20-move game at depth 12, 3 runs (both sides give
#                     stockfish the same searches: a single turn of some
#                     10 s swings by a sixth on this machine; the 60 moves
#                     the goal speaks of took 78 s of the table, at 1.02 x;
#                     30 moves 39 to 49 s, at 1.00 and 1.02 x)
#   search            a tree of 20,000 paths, 11 runs
#   searchable        a scan of 2 pages, 3 runs (one run of 4 pages met its goal in
#                     earlier tables and took 1.09 x the tool by hand in another:
#                     one slow moment decided it)
#   settings          9 openings (at 3 the saved toggle swung from -1.3 to
#                     2.9 ms above its floor: the fsyncs), 100 moves a frame figure
#   sgf_list          10,000 games, 3 runs
#   sheet_text        50,000 rows, 3 runs (fewer and unzip -p takes less than
#                     the 10 ms that /usr/bin/time tells) and 6 more turns
#                     of the program and unzip -p alone (two slow turns of
#                     three gave 2.17 x where the rest ran at 1.25 x);
#                     xlsx2csv in the first run only (some 4 s a run, at
#                     0.06 x of its goal)
#   space             a tree of 50,000 files, 3 runs
#   startup           20 runs
#   sync_folders      10,000 files of 1 KiB, 3 runs
#   text_index        6,000 texts, a tree of 10,000 files, 9 rounds (at 2,000
#                     the store's commits weighed more than at the 20,000
#                     the goal speaks of: 1.06 x there, 0.88 x at 6,000)
#   tools             the real tools of this machine, a scan of 3 pages (a page
#                     takes tesseract some 2 s on each side), 3 rounds
#   transcribe        a 1-hour WAV, a 2-hour MKV (10 calls a turn), 3 runs
#   viewer            1 round (its logs are 1 GB and 200 MB: it has no size)
#   viruses           2,000 small files, 15 runs
#   wc_status         2,000 files, 5 runs
# Not run: scripts/header_sizes.sh (what the build reads, not what the program does;
# run it alone) and the helpers figures.sh, cached.sh, private_tmux.sh,
# shaped_folder.sh, settled.sh, pane_outputs.py, program_settled.py and
# pty_frame.py.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)

# args NAME: the options that make bench NAME small.
args() {
  case $1 in
    archive_copy) echo --files 2000 --rounds 7 ;;
    archive_list) echo --files 50 --members 10000 --runs 3 ;;
    archive_rewrite) echo --files 500 --runs 9 ;;
    ask) echo --rounds 3 --files 100 ;;
    bin_undo) echo --files 2000 ;;
    board_frame) echo --frames 200 --runs 3 ;;
    bom_open) echo --assets 20000 --runs 3 ;;
    chat) echo --rounds 1 --tokens 4 ;;
    checksums) echo --files 100 --big-bytes 134217728 --runs 3 ;;
    chess_core) echo --games 20000 --runs 3 ;;
    compare) echo --bytes 20000000 --runs 3 ;;
    compare_folders) echo --files 10000 --runs 3 ;;
    compare_seek_stop) echo --runs 3 ;;
    config_start) echo 3 ;;
    convert) echo --minutes 1 --runs 7 ;;
    copy) echo --big-bytes 268435456 --files 5000 --rounds 3 ;;
    data_facts) echo --parquet-mb 64 --sqlite-mb 64 --gpx-mb 8 --runs 11 ;;
    disk_report) echo --files 20000 --rounds 3 ;;
    doc_text) echo --mb 1 --pages 100 --runs 1 ;;
    encoder) echo --rounds 1 --passages 16 ;;
    find_dialog) echo --rounds 1 --keys 3 --runs 5 --top 10 ;;
    first_frame) echo 1 10000 ;;
    game_list) echo --games 300000 --runs 3 ;;
    git_places) echo --files 2000 --commits 2000 --runs 61 ;;
    go_frame) echo --runs 3 ;;
    helper_index) echo --top 20 --idle 3 ;;
    helper_roundtrip) echo --binary "$here/build/release/app/quendral" --trips 2000 ;;
    helper_search) echo --top 100 --runs 5 --rounds 1 ;;
    image_open) echo --mb 64 --runs 3 ;;
    index_pass) echo --files 10000 --rounds 21 ;;
    last_commits) echo --entries 100 --commits 2000 --runs 3 ;;
    light_start) echo 7 10 1000000 ;;
    look) echo --rounds 3 ;;
    markup_text) echo --mb 5 --runs 3 ;;
    meaning_search) echo --rows 1000000 --rounds 2 --runs 5 ;;
    model_download) echo --megabytes 100 --rounds 3 ;;
    model_facts) echo --runs 3 ;;
    name_index) echo --top 100 --runs 7 ;;
    neural_facts) echo --runs 1 ;;
    pack_memory) echo --big-bytes 16777216 --small 50 --runs 3 ;;
    pdf_load) echo --pages 50 --runs 3 ;;
    pdf_text) echo --pages 100 --runs 3 ;;
    pictures) echo --runs 3 --sixel-runs 1 ;;
    properties) echo --runs 5 --starts 11 --folders 10 ;;
    provenance_checks) echo --files 4 --mib 64 --runs 3 ;;
    replace_in_files) echo --files 10000 --runs 3 ;;
    responsive) echo --entries 10000 --burst 1000 --runs 1 --goal-runs 3 --big 20000 --zip-files 50000 --copy-files 1000 \
      --idle 2 ;;
    review) echo --runs 3 --moves 20 ;;
    search) echo --top 2 --runs 11 ;;
    searchable) echo --pages 2 --runs 3 ;;
    settings) echo 9 100 ;;
    sgf_list) echo --games 10000 --runs 3 ;;
    sheet_text) echo --rows 50000 --runs 3 --pair-runs 6 ;;
    space) echo --files 50000 --runs 3 ;;
    startup) echo --runs 20 ;;
    sync_folders) echo --files 10000 --runs 3 ;;
    text_index) echo --texts 6000 --files 10000 --rounds 9 ;;
    tools) echo --pages 3 ;;
    transcribe) echo --runs 3 --calls 10 ;;
    viewer) echo 1 ;;
    viruses) echo --files 2000 --runs 15 ;;
    wc_status) echo --files 2000 --runs 5 ;;
    *) return 1 ;;
  esac
}
all="archive_copy archive_list archive_rewrite ask bin_undo board_frame bom_open chat checksums
  chess_core compare compare_folders compare_seek_stop config_start convert copy data_facts
  disk_report doc_text encoder find_dialog first_frame game_list git_places go_frame helper_index
  helper_roundtrip helper_search image_open index_pass last_commits light_start look markup_text
  meaning_search model_download model_facts name_index neural_facts pack_memory pdf_load pdf_text
  pictures properties provenance_checks replace_in_files responsive review search searchable
  settings sgf_list sheet_text space startup sync_folders text_index tools transcribe viewer
  viruses wc_status"

benches=$all
if [ "${1:-}" = --only ]; then
  shift
  [ $# -gt 0 ] || { echo "--only needs the names of benches" >&2; exit 2; }
  benches=$*
fi
for name in $benches; do
  args "$name" >/dev/null || { echo "no bench $name (they are: $(echo $all))" >&2; exit 2; }
done

out=$(mktemp -d "${TMPDIR:-/tmp}/quendral-ratios-XXXXXX")
figures="$out/figures.tsv"
: >"$figures"
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)
echo "load average at the start: $load_start ($(nproc) CPUs)"

echo "Building the release program and the bench drivers ..."
# The test packages before the configure (see above): on a new machine a
# driver built only where its library is found would be left out.
if ! sh "$here/scripts/install-deps.sh" --tests >"$out/build.log" 2>&1 ||
   ! make -C "$here" --no-print-directory build JOBS=2 >>"$out/build.log" 2>&1 ||
   ! cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
       -DQUENDRAL_BENCH=ON >>"$out/build.log" 2>&1 ||
   ! cmake --build "$here/build/bench" -j 2 >>"$out/build.log" 2>&1; then
  echo "the build failed: see $out/build.log" >&2
  exit 1
fi
export QUENDRAL="$here/build/release/app/quendral" QUENDRAL_FIGURES="$figures"
# Each bench configures and builds build/bench itself, so that it can run
# alone; here that folder was built whole just above, and its configure
# alone takes seconds. A cmake first on PATH lets every call on build/bench
# pass at once and hands any other call to the real cmake.
real_cmake=$(command -v cmake)
mkdir "$out/bin"
cat >"$out/bin/cmake" <<EOF
#!/bin/sh
for arg in "\$@"; do
  [ "\$arg" != "$here/build/bench" ] || exit 0
done
exec "$real_cmake" "\$@"
EOF
chmod 755 "$out/bin/cmake"
export PATH="$out/bin:$PATH"

failed=""
for name in $benches; do
  case $(head -1 "$here/bench/$name.sh") in *bash*) shell=bash ;; *) shell=sh ;; esac
  start=$(date +%s)
  printf '%-18s ' "$name"
  # shellcheck disable=SC2046
  # responsive.sh reads the loop's log of passes, which the bench build keeps.
  program=$QUENDRAL
  [ "$name" != responsive ] || program="$here/build/bench/app/quendral"
  QUENDRAL=$program QUENDRAL_BENCH_NAME=$name timeout 600 $shell "$here/bench/$name.sh" $(args "$name") \
    >"$out/$name.log" 2>&1
  status=$?
  took=$(($(date +%s) - start))
  count=$(awk -F '\t' -v b="$name" '$1 == b' "$figures" | wc -l)
  if [ "$status" -eq 0 ]; then
    echo "done in $took s, $count figures"
  else
    echo "FAILED (status $status) after $took s, $count figures: see $out/$name.log"
    failed="$failed $name"
  fi
done
load_end=$(load)

echo
awk -F '\t' '
  BEGIN { printf "%-16s %-46s %13s %13s %8s  %-18s %s\n", "bench", "what", "Quendral", "peer", "ratio", "goal", "met" }
  {
    unit = ($5 == "" ? "" : " " $5)
    printf "%-16s %-46s %13s %13s %8s  %-18s %s\n", $1, $2, $3 unit, ($4 == "-" ? "-" : $4 unit), $6, $7, $8
    if ($8 == "met") met++
    else if ($8 == "-") none++
    else { missed++; list = list "\n  " $1 ": " $2 " (" $3 unit ", goal " $7 ": " $8 ")" }
  }
  END {
    printf "\n%d figures with a goal: %d met, %d not met; %d without a goal\n", met + missed, met, missed, none
    if (missed) print "not met:" list
  }' "$figures"
echo "load average at the start: $load_start; at the end: $load_end ($(nproc) CPUs)"
for name in $benches; do
  awk -F '\t' -v b="$name" '$1 == b { found = 1 } END { exit !found }' "$figures" ||
    echo "$name printed no figures"
done
echo "logs and figures: $out"
if [ -n "$failed" ]; then
  echo "failed:$failed"
  exit 1
fi
