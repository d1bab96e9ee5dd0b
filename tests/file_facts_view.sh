#!/bin/sh
# F3 on a workbook and on an Outlook message, as a person sees it: the
# viewer shows the workbook's cells one row a line (not the package's
# bytes) and the message's Subject with its value, under the kind's label.
# The program runs in a private tmux server with its own HOME and XDG
# folders.
#   sh tests/file_facts_view.sh path/to/quendral path/to/message.msg
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=facts
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
message=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmux_scratch file-facts
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files" "$scratch/book/_rels" "$scratch/book/xl/_rels" "$scratch/book/xl/worksheets"
# The search helper the program starts reads only the check's own files.
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

rel='http://schemas.openxmlformats.org/officeDocument/2006/relationships'
cat >"$scratch/book/_rels/.rels" <<XML
<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="$rel/officeDocument" Target="xl/workbook.xml"/></Relationships>
XML
cat >"$scratch/book/xl/workbook.xml" <<XML
<workbook xmlns:r="$rel"><sheets><sheet name="Stock" sheetId="1" r:id="rId1"/></sheets></workbook>
XML
cat >"$scratch/book/xl/_rels/workbook.xml.rels" <<XML
<Relationships><Relationship Id="rId1" Type="$rel/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="$rel/sharedStrings" Target="sharedStrings.xml"/></Relationships>
XML
cat >"$scratch/book/xl/sharedStrings.xml" <<'XML'
<sst><si><t>Part</t></si><si><t>Count</t></si><si><t>hexbolt</t></si><si><t>wingnut</t></si></sst>
XML
cat >"$scratch/book/xl/worksheets/sheet1.xml" <<'XML'
<worksheet><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row><row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>1234</v></c></row><row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3"><v>56</v></c></row></sheetData></worksheet>
XML
(cd "$scratch/book" && zip -q -r "$scratch/files/stock.xlsx" _rels xl)
cp "$message" "$scratch/files/mail.msg"

# What the facts view shows is matched as a pattern.
shows() { screen | grep -qE -- "$1"; }
# Starts the program on a file and presses F3 on it.
view() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t facts >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s facts -x 160 -y 40 "$program $scratch/files/$1"
  wait_cursor "$1"
  tmux -L "$sock" send-keys -t facts F3
}

view stock.xlsx
wait_for "Excel"
wait_for "hexbolt.*1234"
wait_for "wingnut.*56"
if shows "xl/worksheets|PK"; then
  echo "the package's bytes were shown" >&2
  exit 1
fi

view mail.msg
wait_for "Outlook MSG"
wait_for "Subject +[^ ]"
fail_on_slow_passes
echo "F3 shows the facts of workbooks and Outlook messages"
