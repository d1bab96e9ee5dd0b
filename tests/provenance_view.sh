#!/bin/sh
# F3 on a build attestation, as a person sees it: a verification summary
# with its output matched against the file here and its verdict; an SLSA
# provenance whose git source is found one commit behind HEAD of the
# checkout it lies in; o on a CycloneDX statement opens it as a bill.
#   sh tests/provenance_view.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=provenance
. "$here/support/tmux_screen.sh"
program=$1
tmux_scratch provenance-view
mkdir -p "$scratch/files" "$scratch/repo"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

statement='{"_type":"https://in-toto.io/Statement/v1","subject":[{"name":"app.tar.gz","digest":{"sha256":"%s"}}],'
printf 'hello\n' >"$scratch/files/app.tar.gz"
digest=$(sha256sum "$scratch/files/app.tar.gz" | cut -d' ' -f1)
{
  printf "$statement" "$digest"
  printf '"predicateType":"https://slsa.dev/verification_summary/v1","predicate":{"verificationResult":"PASSED"}}\n'
  printf "$statement" "$digest"
  printf '"predicateType":"https://cyclonedx.org/bom","predicate":{"bomFormat":"CycloneDX","specVersion":"1.6"}}\n'
} >"$scratch/files/app.intoto.jsonl"

git -C "$scratch/repo" init -q -b main
git -C "$scratch/repo" -c user.name=T -c user.email=t@example.org commit -q --allow-empty -m one
git -C "$scratch/repo" -c user.name=T -c user.email=t@example.org commit -q --allow-empty -m two
git -C "$scratch/repo" remote add origin git@example.org:Owner/Repo.git
first=$(git -C "$scratch/repo" rev-parse HEAD~1)
{
  printf '{"_type":"https://in-toto.io/Statement/v1","subject":[{"name":"app.tar.gz","digest":{"sha256":"00"}}],'
  printf '"predicateType":"https://slsa.dev/provenance/v1","predicate":{"buildDefinition":{"buildType":"x",'
  printf '"resolvedDependencies":[{"uri":"git+https://example.org/Owner/Repo.git@refs/heads/main","digest":{"gitCommit":"%s"}}]},' "$first"
  printf '"runDetails":{"builder":{"id":"https://github.com/actions/runner"}}}}\n'
} >"$scratch/repo/build.intoto.jsonl"

# Starts the program with the cursor on a file and presses F3.
view() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t provenance >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s provenance -x "$2" -y 40 "$program $1"
  wait_for "$(basename "$1")"
  sleep 0.3
  keys F3
}

view "$scratch/files/app.intoto.jsonl" 120
wait_for " app.intoto.jsonl · Flow "
wait_for "Not signed"
wait_for "⚠ Not verified: this is what the file claims"
wait_for "✓ app.tar.gz  matches the file here"
wait_for "✓ Passed"
keys ]
wait_for "[ statement 2 of 2 ]"
keys o
wait_for " app.intoto.cdx.json · Tree "
keys Escape
wait_gone " · Tree "

view "$scratch/repo/build.intoto.jsonl" 100
wait_for " build.intoto.jsonl · Flow "
short=$(printf '%.7s' "$first")
wait_for "● repo@$short  in your checkout, 1 commit behind HEAD"
keys Escape
wait_gone " · Flow "
keys F10
fail_on_slow_passes
echo "F3 shows a build attestation with its outputs and sources checked"
