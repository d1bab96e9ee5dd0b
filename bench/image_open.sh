#!/bin/sh
# Listing a docker image archive of about 1 GB in five gzip layers through
# Quendral's merge of its layers (bench/archive/image_open_driver.cpp), in
# the same hyperfine run as the floor: one decompression of every layer,
#   tar -xOf image.tar <layers> | gzip -dc > /dev/null
# (goal: at most 1.1 times that); then the listing again in the same
# process, from the tree kept in memory (goal: 50 ms or less). The image is
# made here with python3 tarfile and gzip; no container engine. Not run in CI.
#
#   sh bench/image_open.sh [--dir DIR] [--runs N] [--mb SIZE]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)

dir=${TMPDIR:-/tmp}
runs=5
mb=1024
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --mb) mb=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

sh "$here/scripts/install-deps.sh" hyperfine python3 gzip

build="$here/build/bench"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON -DQUENDRAL_TESTS=OFF >/dev/null
cmake --build "$build" --target quendral_image_open_driver -j2 >/dev/null
driver="$build/bench/quendral_image_open_driver"

work="$dir/quendral-image-open-bench"
mkdir -p "$work"
image="$work/image-$mb.tar"
if [ ! -f "$image" ]; then
  # Five layers of files of random bytes (they stay their size in gzip), 1,000
  # files each, written as a docker image archive.
  python3 - "$work" "$mb" <<'PY'
import gzip, hashlib, io, json, os, sys, tarfile
work, mb = sys.argv[1], int(sys.argv[2])
per_file = mb * 1024 * 1024 // 5000
layers = []
for n in range(5):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w") as tar:
        for i in range(1000):
            data = os.urandom(per_file)
            info = tarfile.TarInfo("layer%d/d%02d/f%04d" % (n, i // 100, i))
            info.size = len(data)
            tar.addfile(info, io.BytesIO(data))
    blob = gzip.compress(raw.getvalue(), compresslevel=1, mtime=0)
    layers.append(("%s/layer.tar" % hashlib.sha256(blob).hexdigest(), blob))
config = json.dumps({"os": "linux", "architecture": "amd64"}).encode()
config_name = hashlib.sha256(config).hexdigest() + ".json"
manifest = json.dumps([{"Config": config_name, "RepoTags": ["bench:1"], "Layers": [n for n, _ in layers]}]).encode()
with tarfile.open(os.path.join(work, "image-%d.tar" % mb), "w") as tar:
    for name, data in [("manifest.json", manifest), (config_name, config)] + layers:
        info = tarfile.TarInfo(name)
        info.size = len(data)
        tar.addfile(info, io.BytesIO(data))
PY
fi
echo "image: $(stat -c %s "$image") bytes"
layers=$(tar -tf "$image" | grep '/layer.tar$' | tr '\n' ' ')

echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
hyperfine --warmup 1 --runs "$runs" --export-json "$work/times.json" \
  -n "quendral (first listing)" "$driver $image" \
  -n "tar -xOf | gzip -dc" "tar -xOf $image $layers | gzip -dc > /dev/null"
python3 - "$work/times.json" <<'PY'
import json, statistics, sys
median = {r["command"]: statistics.median(r["times"]) for r in json.load(open(sys.argv[1]))["results"]}
for name, s in median.items():
    print(f"  {name}: median {s:.3f} s")
ours, floor = median["quendral (first listing)"], median["tar -xOf | gzip -dc"]
print(f"  first listing / floor: {ours / floor:.2f} (goal: 1.10 or less)")
PY
"$driver" "$image" --again
