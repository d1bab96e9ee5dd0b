#!/bin/sh
# Speed of making a scanned PDF searchable next to OCRmyPDF run by hand on
# the same scan (`ocrmypdf --skip-text`, the same languages), and next to the
# floor of tesseract alone reading the scan's pages one after another; and
# how soon a book calibre has read once reaches the viewer again (calibre is
# a stand-in on PATH that hands back a small EPUB: the look that is timed
# never runs it). All in the same rounds, through the job's own path
# (bench/searchable/searchable_driver.cpp, built in release first).
# Not run in CI.
#
#   sh bench/searchable.sh [--dir DIR] [--pages N] [--runs N]
#
# Goals: at most 1.05 times OCRmyPDF by hand; below tesseract's pages one
# after another; a cached book at most 50 ms.
#
# First figures, on a shared machine under a heavy build load (Debian 12,
# OCRmyPDF 14.0.1, tesseract 5.3), a scan of 2 pages at 300 dpi, 1 run, the
# driver of the debug build: searchable 184.9 s, ocrmypdf by hand 184.3 s
# (1.00x), tesseract page after page 346.5 s (0.53x); a cached book 0.4 ms.
# OCRmyPDF's own work is nearly all of it: the job adds a probe of the
# free name, a work folder and one copy of the result.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
. "$here/bench/cached.sh"

dir=${TMPDIR:-/tmp}
pages=40
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

for tool in ocrmypdf tesseract gs pdftoppm zip; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (scripts/packages.txt)" >&2; exit 1; }
done
cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_searchable_driver
driver="$here/build/bench/bench/quendral_searchable_driver"

scratch=$(mktemp -d "$dir/quendral-searchable-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
mkdir -p "$scratch/files" "$scratch/bin" "$scratch/cache" "$scratch/book/META-INF"
# The scan and its pages as pictures are made once and kept in the bench
# cache (bench/cached.sh); the job writes beside a copy of the scan.
make_scan() {
  mkdir -p "$1/pages" || return 1
  {
    echo "%!PS"
    echo "/Helvetica findfont 16 scalefont setfont"
    i=1
    while [ "$i" -le "$pages" ]; do
      y=740
      while [ "$y" -gt 80 ]; do
        echo "60 $y moveto (Page $i: the ledger of the harvest, line $y, counted twice and signed.) show"
        y=$((y - 22))
      done
      echo "showpage"
      i=$((i + 1))
    done
  } >"$1/scan.ps" &&
    gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfimage8 -r300 -sOutputFile="$1/scan.pdf" "$1/scan.ps" &&
    pdftoppm -r 300 -gray -png "$1/scan.pdf" "$1/pages/p"
}
scan=$(cached "searchable-scan-$pages" make_scan)
cp "$scan/scan.pdf" "$scratch/files/scan.pdf"

# tesseract's OpenMP threads wait for each other spinning: on a busy
# machine one page took it 240 s with its own count of threads and 2.5 s
# with one (OCRmyPDF by hand 7.5 s and 3.5 s). All three read with one, so
# that the figures are the work and not the spinning.
export XDG_CACHE_HOME="$scratch/cache" LANG=C.UTF-8 OMP_THREAD_LIMIT=1
# Every round starts without the copies of the rounds before.
TURN_PREPARE="rm -f '$scratch'/files/scan.searchable*.pdf '$scratch'/by-hand.pdf"
export TURN_PREPARE
take_turns "$runs" "$scratch/ocr" \
  quendral "'$driver' pdf '$scratch/files/scan.pdf'" \
  ocrmypdf "ocrmypdf -q --skip-text -l eng '$scratch/files/scan.pdf' '$scratch/by-hand.pdf'" \
  tesseract "for p in '$scan'/pages/*.png; do tesseract \"\$p\" - -l eng pdf >/dev/null 2>&1 || exit 1; done"
unset TURN_PREPARE

# The book: calibre's stand-in copies a small EPUB into place.
printf 'application/epub+zip' >"$scratch/book/mimetype"
printf '<?xml version="1.0"?><container><rootfiles><rootfile full-path="c.opf"/></rootfiles></container>' \
  >"$scratch/book/META-INF/container.xml"
printf '<?xml version="1.0"?><package><metadata><dc:title>Ledger</dc:title></metadata><manifest><item id="a" href="a.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="a"/></spine></package>' \
  >"$scratch/book/c.opf"
printf '<html><body><p>The ledger of the harvest.</p></body></html>' >"$scratch/book/a.xhtml"
(cd "$scratch/book" && zip -q -X "$scratch/book.epub" mimetype META-INF/container.xml c.opf a.xhtml)
printf '#!/bin/sh\ncp "%s" "$2"\n' "$scratch/book.epub" >"$scratch/bin/ebook-convert"
chmod 755 "$scratch/bin/ebook-convert"
printf 'a mobipocket book' >"$scratch/files/ledger.mobi"
i=0
while [ "$i" -lt "$runs" ]; do
  PATH="$scratch/bin:$PATH" "$driver" book "$scratch/files/ledger.mobi" >>"$scratch/book.ms"
  i=$((i + 1))
done

figure_header
figure "A $pages-page scan made searchable (ocrmypdf --skip-text by hand)" "$(median "$scratch/ocr.quendral")" \
  "$(median "$scratch/ocr.ocrmypdf")" 1000 s ratio 1.05
figure "The same scan (tesseract alone, page after page)" "$(median "$scratch/ocr.quendral")" \
  "$(median "$scratch/ocr.tesseract")" 1000 s ratio 1.0
figure "A cached book back in the viewer" "$(median "$scratch/book.ms")" - 1 ms "at most" 50
