#!/bin/sh
# Listing a docker image archive of about 1 GB in five gzip layers through
# Quendral's merge of its layers (bench/archive/image_open_driver.cpp), in
# the same rounds as the floor (one run of each in turn, medians): one
# decompression of every layer,
#   tar -xOf image.tar <layers> | gzip -dc > /dev/null
# (goal: at most 1.1 times that); then the listing again in the same
# process, from the tree kept in memory (goal: 50 ms or less). The image is
# made here with python3 tarfile and gzip; no container engine. Not run in CI.
#
#   sh bench/image_open.sh [--dir DIR] [--runs N] [--mb SIZE]
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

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

sh "$here/scripts/install-deps.sh" python3 gzip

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

rm -f "$work"/times.*
take_turns "$runs" "$work/times" \
  quendral "'$driver' '$image'" floor "tar -xOf '$image' $layers | gzip -dc >/dev/null"
# The driver says on its standard error "listed again: N members in MS ms".
again=$("$driver" "$image" --again 2>&1 >/dev/null | awk '/listed again/ { print $(NF - 1) }')
figure_header
figure "first listing, image of $mb MB (tar | gzip -dc)" "$(median "$work/times.quendral")" \
  "$(median "$work/times.floor")" 1 ms ratio 1.1
figure "listing again, from memory" "$again" "" 1 ms "at most" 50
