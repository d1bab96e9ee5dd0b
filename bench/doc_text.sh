#!/bin/sh
# RTF and OpenDocument text through Quendral's readers next to Debian's
# `unrtf --text` and `odt2txt` on the same files, in the same rounds (one
# run of each in turn, medians), with the peak memory of each. The script
# makes the files: a 50 MB RTF document (paragraphs, fonts in two code
# pages, Unicode escapes, tables, fields, footers) and an OpenDocument text
# of 2,000 pages. Builds the release driver first
# (bench/extract/doc_text_driver.cpp). All output is discarded. Not run in CI.
#
#   sh bench/doc_text.sh [--dir DIR] [--runs N] [--mb N] [--pages N]
#
# --mb     megabytes of the RTF document (default 50)
# --pages  pages of the OpenDocument text (default 2000)
#
# Goal: each reader at most the time of its peer.
#
# Measured 2026-12-13 on a busy shared machine (Debian 12), one run each:
#   quendral rtf   0.14 s cpu, 0.21 s wall, peak 100,212 KiB
#   unrtf --text   560.8 s cpu, 577.6 s wall, peak 410,888 KiB
#   quendral odt   0.06 s cpu, 0.15 s wall, peak 3,480 KiB
#   odt2txt        18.1 s cpu, 23.8 s wall, peak 27,324 KiB
# The RTF reader stops at its 4 MiB of text, so it reads only the start
# of the 50 MB file while unrtf converts all of it; both texts of the ODT
# are about 8 MB.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
runs=3
mb=50
pages=2000
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --mb) mb=$2; shift 2 ;;
    --pages) pages=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" unrtf odt2txt time python3

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_doc_text_driver -j2 >/dev/null
driver="$build/bench/quendral_doc_text_driver"

work="$dir/quendral-doc-text-bench"
mkdir -p "$work"
rtf="$work/document-${mb}mb.rtf"
odt="$work/document-$pages-pages.odt"
python3 - "$rtf" "$odt" "$mb" "$pages" <<'PY'
import os, random, sys, zipfile
rtf, odt, mb, pages = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
rng = random.Random(11)
words = ["".join(rng.choice("abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 10))) for _ in range(5000)]
def sentence(n):
    return " ".join(rng.choice(words) for _ in range(n))
if not os.path.exists(rtf):
    with open(rtf, "w", encoding="ascii") as out:
        out.write("{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Times;}{\\f1\\fcharset204 Cyr;}}"
                  "{\\stylesheet{\\s1 Heading;}}{\\footer Page footer}\n")
        written = 0
        n = 0
        while written < mb * 1_000_000:
            n += 1
            block = ("{\\pard\\s1 Section %d\\par}{\\pard %s \\b %s\\b0  caf\\'e9 \\f1\\'e9\\'f2\\f0  \\u8364? %s\\par}"
                     "\\trowd\\cellx1000\\cellx2000 %s\\cell %s\\cell\\row\n"
                     "{\\field{\\*\\fldinst HYPERLINK \"http://example.org/%d\"}{\\fldrslt link %d}}\\par\n"
                     % (n, sentence(30), sentence(3), sentence(20), sentence(2), sentence(2), n, n))
            out.write(block)
            written += len(block)
        out.write("}")
if not os.path.exists(odt):
    paragraphs = []
    for page in range(pages):
        paragraphs.append('<text:h text:outline-level="1">Page %d</text:h>' % page)
        for _ in range(12):
            paragraphs.append("<text:p>%s <text:span text:style-name=\"T1\">%s</text:span> %s</text:p>"
                              % (sentence(25), sentence(3), sentence(20)))
    content = ('<?xml version="1.0" encoding="UTF-8"?><office:document-content '
               'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
               'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
               'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2">'
               '<office:automatic-styles><style:style style:name="T1" style:family="text">'
               '<style:text-properties fo:font-weight="bold" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"/>'
               '</style:style></office:automatic-styles><office:body><office:text>'
               + "".join(paragraphs) + '</office:text></office:body></office:document-content>')
    manifest = ('<?xml version="1.0" encoding="UTF-8"?><manifest:manifest '
                'xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0">'
                '<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>'
                '<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>')
    with zipfile.ZipFile(odt, "w") as z:
        z.writestr(zipfile.ZipInfo("mimetype"), "application/vnd.oasis.opendocument.text")
        z.writestr("META-INF/manifest.xml", manifest, zipfile.ZIP_DEFLATED)
        z.writestr("content.xml", content, zipfile.ZIP_DEFLATED)
PY
ls -l "$rtf" "$odt"

# measure NAME COMMAND...: one run; appends its wall seconds and peak
# resident KiB to $work/NAME.
measure() {
  name=$1
  shift
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >/dev/null 2>&1 || true
  cat "$work/time.txt" >>"$work/$name"
}
: >"$work/q-rtf"; : >"$work/unrtf"; : >"$work/q-odt"; : >"$work/odt2txt"
i=1
while [ "$i" -le "$runs" ]; do
  if [ $((i % 2)) -eq 1 ]; then
    measure q-rtf "$driver" "$rtf"; measure unrtf unrtf --text "$rtf"
    measure q-odt "$driver" "$odt"; measure odt2txt odt2txt "$odt"
  else
    measure unrtf unrtf --text "$rtf"; measure q-rtf "$driver" "$rtf"
    measure odt2txt odt2txt "$odt"; measure q-odt "$driver" "$odt"
  fi
  i=$((i + 1))
done
figure_header
figure "RTF text, $mb MB (unrtf --text)" "$(median "$work/q-rtf" 1)" "$(median "$work/unrtf" 1)" 1 s ratio 1
figure "peak resident, RTF (unrtf --text)" "$(median "$work/q-rtf" 2)" "$(median "$work/unrtf" 2)" 1024 MiB none 0
figure "ODT text, $pages pages (odt2txt)" "$(median "$work/q-odt" 1)" "$(median "$work/odt2txt" 1)" 1 s ratio 1
figure "peak resident, ODT (odt2txt)" "$(median "$work/q-odt" 2)" "$(median "$work/odt2txt" 2)" 1024 MiB none 0
