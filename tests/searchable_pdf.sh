#!/bin/sh
# Alt+P on a scanned PDF, as a person sees it, with the real ocrmypdf: the
# question says what is written and how OCRmyPDF runs, Enter makes
# scan.searchable.pdf beside it whose words pdftotext finds, and scan.pdf
# stays as it was. Then F3 on a .mobi with e-books on shows the book's
# text, read by a stand-in ebook-convert that hands back a small EPUB.
# The program runs in a private tmux server with its own HOME and XDG
# folders.
#   sh tests/searchable_pdf.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=scan
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch searchable
mkdir -p "$scratch/files" "$scratch/bin" "$scratch/book/META-INF"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n\n[preview]\nebooks = true\ncontainer = "off"\n' \
  "$scratch/files" "$scratch/files" >"$scratch/config/quendral/config.toml"
export PATH="$scratch/bin:$PATH"
. "$here/support/slow_passes.sh"

# A scanned page: the words are a picture only, no text layer.
cat >"$scratch/page.ps" <<'PS'
%!PS
/Helvetica findfont 36 scalefont setfont
72 600 moveto (Quarterly harvest ledger) show
72 540 moveto (Pumpkins counted eleven) show
showpage
PS
gs -q -dNOPAUSE -dBATCH -sDEVICE=pdfimage8 -r200 -sOutputFile="$scratch/files/scan.pdf" "$scratch/page.ps"
if pdftotext "$scratch/files/scan.pdf" - | grep -q Pumpkins; then
  echo "the scan already has a text layer" >&2
  exit 1
fi
before=$(cksum <"$scratch/files/scan.pdf")

tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
tmux -L "$sock" -f /dev/null new-session -d -s scan -x 200 -y 50 "$program $scratch/files/scan.pdf"
wait_for "scan.pdf"
sleep 0.3
keys M-p
# The question, as the dialog wraps it.
wait_for "Writes scan.searchable.pdf next to scan.pdf, with the words"
wait_for "OCRmyPDF reads on its pages. scan.pdf itself is not changed."
wait_for "It runs the installed ocrmypdf."
keys Enter
wait_for "Made scan.searchable.pdf: Find reads its words from now on" 1800
pdftotext "$scratch/files/scan.searchable.pdf" - | grep -q "Pumpkins counted eleven" || {
  echo "the copy has no text layer" >&2
  exit 1
}
[ "$(cksum <"$scratch/files/scan.pdf")" = "$before" ] || { echo "scan.pdf was changed" >&2; exit 1; }

# An e-book: calibre's stand-in gives back an EPUB of one chapter.
printf 'application/epub+zip' >"$scratch/book/mimetype"
printf '<?xml version="1.0"?><container><rootfiles><rootfile full-path="content.opf"/></rootfiles></container>' \
  >"$scratch/book/META-INF/container.xml"
printf '<?xml version="1.0"?><package><metadata><dc:title>Moby Dick</dc:title></metadata><manifest><item id="c1" href="ch1.xhtml" media-type="application/xhtml+xml"/></manifest><spine><itemref idref="c1"/></spine></package>' \
  >"$scratch/book/content.opf"
printf '<html><body><p>Call me Ishmael, said the whaler.</p></body></html>' >"$scratch/book/ch1.xhtml"
(cd "$scratch/book" && zip -q -X "$scratch/book.epub" mimetype META-INF/container.xml content.opf ch1.xhtml)
printf '#!/bin/sh\ncp "%s" "$2"\n' "$scratch/book.epub" >"$scratch/bin/ebook-convert"
chmod 755 "$scratch/bin/ebook-convert"
printf 'a mobipocket book' >"$scratch/files/moby.mobi"
tmux -L "$sock" kill-session -t scan
tmux -L "$sock" -f /dev/null new-session -d -s scan -x 200 -y 50 "$program $scratch/files/moby.mobi"
wait_for "moby.mobi"
sleep 0.3
keys F3
wait_for "Showing the book needs calibre"
keys Enter
wait_for "Call me Ishmael, said the whaler."
wait_for "MOBI e-book"
fail_on_slow_passes
echo "Alt+P makes a searchable copy of a scan, and F3 shows an e-book's text"
