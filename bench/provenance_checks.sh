#!/bin/sh
# F3 on an attestation naming large outputs, up to the last ✓ (read the
# file, hash every output next to it: bench/provenance/provenance_checks_driver.cpp),
# next to sha256sum over the same files, in the same rounds (one run of
# each in turn, medians). Builds the release driver first. Not run in CI.
#
#   sh bench/provenance_checks.sh [--dir DIR] [--files N] [--mib N] [--runs N]
#
# --dir    where the files go (default: $TMPDIR or /tmp)
# --files  outputs named by the attestation (default 16)
# --mib    size of each output in MiB (default 128)
# --runs   timed runs per command (default 3)
#
# Goal: the checks no slower than sha256sum.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
files=16
mib=128
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --files) files=$2; shift 2 ;;
    --mib) mib=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_provenance_checks_driver
driver="$here/build/bench/bench/quendral_provenance_checks_driver"

scratch=$(mktemp -d "$dir/quendral-provenance-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

echo "Making $files outputs of $mib MiB in $scratch" >&2
subjects=""
i=0
while [ "$i" -lt "$files" ]; do
  head -c "$((mib * 1048576))" /dev/urandom >"$scratch/out$i.bin"
  digest=$(sha256sum "$scratch/out$i.bin" | cut -d' ' -f1)
  subjects="$subjects${subjects:+,}{\"name\":\"out$i.bin\",\"digest\":{\"sha256\":\"$digest\"}}"
  i=$((i + 1))
done
printf '{"_type":"https://in-toto.io/Statement/v1","subject":[%s],"predicateType":"https://slsa.dev/verification_summary/v1","predicate":{}}\n' \
  "$subjects" >"$scratch/app.intoto.jsonl"
"$driver" "$scratch/app.intoto.jsonl"

take_turns "$runs" "$scratch/times" \
  checks "'$driver' '$scratch/app.intoto.jsonl'" \
  sha256sum "sha256sum '$scratch'/out*.bin >/dev/null"

figure_header
figure "F3 on $files outputs of $mib MiB, to the last check (sha256sum)" "$(median "$scratch/times.checks")" \
  "$(median "$scratch/times.sha256sum")" 1 ms ratio 1
