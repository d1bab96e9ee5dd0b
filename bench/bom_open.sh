#!/bin/sh
# F3 on a large bill of materials up to its first frame (read, parse,
# ingest, identify, rate, label, search texts, lay out:
# bench/bom/bom_open_driver.cpp), and the m and c keys after it, next to
# Python's json module only parsing the same file, in the same rounds (one
# run of each in turn, medians). Builds the release driver first. Not run
# in CI.
#
#   sh bench/bom_open.sh [--dir DIR] [--assets N] [--runs N]
#
# --dir     where the bills go (default: $TMPDIR or /tmp)
# --assets  cryptographic assets in the bill (default 200000, about 48 MB)
# --runs    timed runs per command (default 3)
#
# Goal: the first frame no slower than the parse alone; regrouping and
# comparing each at most twice that.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=${TMPDIR:-/tmp}
assets=200000
runs=3
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --assets) assets=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" --target quendral_bom_open_driver
driver="$here/build/bench/bench/quendral_bom_open_driver"

scratch=$(mktemp -d "$dir/quendral-bom-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM

echo "Making a bill of $assets assets in $scratch" >&2
# Algorithms under a few names, each found in a source file; the older
# bill differs in every tenth name.
python3 - "$assets" "$scratch" <<'PY'
import json, sys
n, out = int(sys.argv[1]), sys.argv[2]
names = ["MD5", "SHA-256", "RSA-2048", "AES-256-GCM", "ECDSA P-256", "ML-KEM-768", "SHA-1", "HMAC-SHA256"]
def bill(shift):
    comps = [{"type": "cryptographic-asset", "name": names[(i + (shift if i % 10 == 0 else 0)) % 8], "bom-ref": "a%d" % i,
              "cryptoProperties": {"assetType": "algorithm", "algorithmProperties": {"parameterSetIdentifier": "256"}},
              "evidence": {"occurrences": [{"location": "src/mod%d/file%d.c" % (i % 100, i % 1000), "line": i % 500}]}}
             for i in range(n)]
    return {"bomFormat": "CycloneDX", "specVersion": "1.6", "components": comps}
json.dump(bill(0), open(out + "/app.cdx.json", "w"), separators=(", ", ": "))
json.dump(bill(1), open(out + "/old.cdx.json", "w"), separators=(", ", ": "))
PY
bill="$scratch/app.cdx.json"
"$driver" "$bill"

take_turns "$runs" "$scratch/times" \
  open "'$driver' '$bill'" \
  regroup "'$driver' '$bill' --regroup 2>>'$scratch/key.regroup'" \
  compare "'$driver' '$bill' '$scratch/old.cdx.json' 2>>'$scratch/key.compare'" \
  python "python3 -c 'import json,sys; json.load(open(sys.argv[1]))' '$bill'"

parse=$(median "$scratch/times.python")
open_ms=$(median "$scratch/times.open")
figure_header
figure "F3 to the first frame (json.load)" "$open_ms" "$parse" 1 ms ratio 1
# The keys' own share, timed by the driver around the key's work (the
# whole run less the opening was the difference of two noisy medians, and
# fell below zero once).
figure "m, regrouping (json.load)" "$(median "$scratch/key.regroup")" "$parse" 1 ms ratio 2
figure "c, comparing (json.load)" "$(median "$scratch/key.compare")" \
  "$parse" 1 ms ratio 2
