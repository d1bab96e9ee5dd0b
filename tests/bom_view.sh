#!/bin/sh
# F3 on a CycloneDX bill of materials, as a person sees it: the rated tree
# with its tally and the ratings note, the reasons and advice on an asset,
# the comparison with an older bill in the other panel, the sunburst; a bill
# that declares a document type falls back to the plain viewer with the
# refusal in the status line, and a pipe named like a bill never hangs F3.
#   sh tests/bom_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=bom
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
tmux_scratch bom-view
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files/old"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

bill() {
  cat <<JSON
{"bomFormat": "CycloneDX", "specVersion": "1.6",
 "components": [{"type": "cryptographic-asset", "name": "$1", "bom-ref": "digest",
                 "cryptoProperties": {"assetType": "algorithm"}}]}
JSON
}
bill MD5 >"$scratch/files/app.cdx.json"
bill SHA-256 >"$scratch/files/old/app.cdx.json"
printf '<!DOCTYPE x><bom/>\n' >"$scratch/files/bom.xml"
mkfifo "$scratch/files/x.cdx.json"

# Starts the program with the cursor on a file (and the other panel on a
# second one) and presses F3.
view() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t bom >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s bom -x 120 -y 40 "$program $*"
  # A pipe is no folder to start in: the panel shows its folder and says so.
  if [ -p "$1" ]; then wait_for "Not a folder"; else wait_cursor "$(basename "$1")"; fi
  keys F3
}

view "$scratch/files/app.cdx.json" "$scratch/files/old/app.cdx.json"
wait_for " app.cdx.json · Tree "
wait_for "1 ● Broken 1"
wait_for "Rated for NIST in $(date -u +%Y) by an unreviewed catalogue: a hint, not an audit."
keys End
wait_for "Source: Practical collisions since 2004"
wait_for "Replace MD5 with SHA-256 (or SHA-384 under CNSA 2.0)."
keys c
wait_for "Compared with old/app.cdx.json: 1 new risk · 0 fixed · 1 added · 0 worse · 0 better · 1 removed"
keys Tab
wait_for " app.cdx.json · Sunburst "
keys Escape
wait_gone "Sunburst"

view "$scratch/files/bom.xml"
# Refused as a bill: the plain viewer shows the file as it stands.
wait_for "1 <!DOCTYPE x><bom/>"
keys Escape

view "$scratch/files/x.cdx.json"
# The program answers at once and stays usable: the panels come back.
sleep 1
keys Escape
wait_for "x.cdx.json"
keys F10
fail_on_slow_passes
echo "F3 shows a bill of materials rated, compared and as a sunburst"
