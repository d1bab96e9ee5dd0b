#!/usr/bin/env bash
# The look for model servers: one look with nothing listening at the seven
# places, and one against stand-in servers at all of them (one a port; the
# two places on 8000 share one), each listing M models and taking D ms over
# every request about one model. Goals: nothing listening <= 0.9 s; the
# stand-ins <= the slowest list answer + ceil(M / 8) x 2D + 0.2 s (an
# OpenAI-style model is tested twice, one request after the other), and no
# stand-in ever sees more than 8 requests about models at once. The places
# are moved to the stand-ins with QUENDRAL_SERVER_PORTS. Not run in CI.
#
#   bash bench/look.sh [--rounds N] [--models M] [--delay D]
#
# QUENDRAL_LOOK_DRIVER names the driver (bench/look/look_driver.cpp); by
# default the one of build/bench, built there first.
#
# The stand-ins list no Lemonade "recipe": the Lemonade places find nothing,
# and port 8000 is found as an OpenAI-style server.
#
# Measured 2026-12-15 on the shared machine with the sanitized debug build
# (3 rounds): nothing listening 38 ms; six stand-ins of 50 models at 20 ms
# 495 ms against a goal of 480 ms plus the list answers; at most 8 model
# requests at once at every stand-in. The release build is yet to be measured.
set -eu

rounds=5
models=50
delay=20
while [ $# -gt 0 ]; do
  case "$1" in
    --rounds) rounds=$2; shift 2 ;;
    --models) models=$2; shift 2 ;;
    --delay) delay=$2; shift 2 ;;
    *) echo "unknown option $1" >&2; exit 2 ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
driver=${QUENDRAL_LOOK_DRIVER:-}
if [ -z "$driver" ]; then
  cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENDRAL_BENCH=ON >/dev/null
  cmake --build "$root/build/bench" --target quendral_look_driver >/dev/null
  driver=$root/build/bench/bench/quendral_look_driver
fi
scratch=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$scratch"' EXIT

cat >"$scratch/server.py" <<'PY'
import json, sys, threading, time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

MODELS, DELAY, OUT = int(sys.argv[1]), int(sys.argv[2]) / 1000.0, sys.argv[3]
lock = threading.Lock()
now = most = 0
names = ["model-%d" % i for i in range(MODELS)]

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self, value):
        data = json.dumps(value).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def do_GET(self):
        if self.path == "/api/tags":
            self.answer({"models": [{"name": n} for n in names]})
        elif self.path.endswith("/models"):
            self.answer({"data": [{"id": n, "type": "llm"} for n in names]})
        elif self.path == "/api/ps":
            self.answer({"models": []})
        else:
            self.answer({})
    def do_POST(self):
        global now, most
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with lock:
            now += 1
            most = max(most, now)
            open(OUT, "w").write(str(most))
        time.sleep(DELAY)
        with lock:
            now -= 1
        self.answer({"capabilities": ["completion"], "data": [], "choices": []})

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY

ports=()
for i in 1 2 3 4 5 6; do
  python3 "$scratch/server.py" "$models" "$delay" "$scratch/most-$i" >"$scratch/port-$i" &
  pids+=($!)
done
for i in 1 2 3 4 5 6; do
  until [ -s "$scratch/port-$i" ]; do sleep 0.05; done
  ports+=("$(head -n 1 "$scratch/port-$i")")
done

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

nowhere="11434=1,13305=1,8000=1,1234=1,1337=1,8080=1"
for _ in $(seq "$rounds"); do QUENDRAL_SERVER_PORTS=$nowhere PATH=/nonexistent "$driver" | head -n 1; done >"$scratch/empty"
fakes="11434=${ports[0]},13305=${ports[1]},8000=${ports[2]},1234=${ports[3]},1337=${ports[4]},8080=${ports[5]}"
for _ in $(seq "$rounds"); do QUENDRAL_SERVER_PORTS=$fakes PATH=/nonexistent "$driver" >"$scratch/last"; head -n 1 "$scratch/last"; done \
  >"$scratch/full"
goal=$(( (models + 7) / 8 * 2 * delay + 200 ))
echo "nothing listening: median $(median <"$scratch/empty") ms (goal <= 900)"
echo "six stand-ins of $models models, $delay ms a model request: median $(median <"$scratch/full") ms (goal <= $goal plus the slowest list answer)"
echo "servers found in the last look:"; tail -n +2 "$scratch/last" | sed 's/^/  /'
for i in 1 2 3 4 5 6; do
  most=$(cat "$scratch/most-$i" 2>/dev/null || echo 0)
  echo "stand-in on ${ports[$((i - 1))]}: at most $most model requests at once (goal <= 8)"
done
