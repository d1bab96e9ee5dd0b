#!/bin/sh
# A model file fetched from a loopback hub. A file of random bytes (470 MB
# by default) is served by python3's http.server (with its Content-Length)
# under the hub's path <repository>/resolve/<revision>/<name>, and fetched
# by download_model_files (its own temporary name, SHA-256 and size
# checked, fsync, rename; bench/models/model_download_driver.cpp) beside
# `curl -s URL | sha256sum`. Both files live in /dev/shm (or --dir) and are
# removed at the end. Each round runs both once, the order reversed every
# other round. Builds the release driver first. Not run in CI.
#
#   taskset -c 2-7 sh bench/model_download.sh [--dir DIR] [--rounds N] [--megabytes N]
#
# Goal: the download's time at most 1.2 x curl's piped into sha256sum.
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"

dir=/dev/shm
rounds=5
megabytes=470
while [ $# -gt 0 ]; do
  case "$1" in
    --dir) dir=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --megabytes) megabytes=$2; shift 2 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

cmake -S "$here" -B "$here/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_TESTS=OFF \
  -DQUENDRAL_BENCH=ON >/dev/null
cmake --build "$here/build/bench" -j2 --target quendral_model_download_driver
driver="$here/build/bench/bench/quendral_model_download_driver"

scratch=$(mktemp -d "$dir/quendral-download-XXXXXX")
server=
cleanup() {
  [ -z "$server" ] || kill "$server" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT INT TERM

repository=bench/random-bytes
revision=0123456789abcdef0123456789abcdef01234567
name=model.safetensors
served="$scratch/hub/$repository/resolve/$revision"
mkdir -p "$served" "$scratch/models"
head -c "$((megabytes * 1000 * 1000))" /dev/urandom >"$served/$name"
size=$(stat -c %s "$served/$name")
sha=$(sha256sum "$served/$name" | cut -d' ' -f1)

/usr/bin/python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$scratch/hub" >"$scratch/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.* port \([0-9][0-9]*\).*/\1/p' "$scratch/server.log" | head -n1)
  [ -z "$port" ] || break
  sleep 0.1
done
[ -n "$port" ] || { echo "model_download: the server did not start" >&2; exit 1; }
hub="http://127.0.0.1:$port"
url="$hub/$repository/resolve/$revision/$name"
curl -s "$url" >/dev/null  # the server warmed up once

# The downloaded file goes before each turn, so that every run fetches it.
TURN_PREPARE="rm -f '$scratch/models/$name'" take_turns "$rounds" "$scratch/times" \
  quendral "QUENDRAL_MODEL_HUB='$hub' '$driver' '$scratch/models' '$repository' '$revision' '$name' '$sha' '$size'" \
  curl "curl -s '$url' | sha256sum"

figure_header
figure "$megabytes MB from a loopback server, checked" \
  "$(median "$scratch/times.quendral")" "$(median "$scratch/times.curl")" 1 ms ratio 1.2
figure "megabytes a second" \
  "$(awk -v t="$(median "$scratch/times.quendral")" -v m="$megabytes" 'BEGIN { print m * 1000 / t }')" \
  "$(awk -v t="$(median "$scratch/times.curl")" -v m="$megabytes" 'BEGIN { print m * 1000 / t }')" 1 MB/s none 0
