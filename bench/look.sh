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
# The look takes turns with its peer, the stand-ins' slowest answer to the
# list requests the look makes (all sent at once, with curl), and the
# medians are printed through bench/figures.sh.
#
# The stand-ins keep a backlog of 128 connections like a real server:
# with Python's default of 5, the look's first burst of model requests
# overflowed their accept queues, and each dropped connection came back
# only after the kernel's one-second retry (a look of about 1.08 s).
#
# Measured 2026-12-15 on the shared machine (load about 18) with the release
# build, 5 rounds: nothing listening 18 ms; six stand-ins of 50 models at
# 20 ms 399 ms against the slowest list answer of 7 ms + 480 ms; at most 8
# model requests at once at every stand-in.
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
  cmake --build "$root/build/bench" -j2 --target quendral_look_driver >/dev/null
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

class Server(ThreadingHTTPServer):
    # The backlog of a real server: with Python's 5, the burst of model
    # requests overflows the accept queue and the dropped connections are
    # tried again by the kernel a whole second later.
    request_queue_size = 128

server = Server(("127.0.0.1", 0), Handler)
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

. "$root/bench/figures.sh"

# The peer: the stand-ins' own answers to every list request the look makes,
# all at once as the look makes them; the slowest one's time in ms.
lists=(
  "http://127.0.0.1:${ports[0]}/api/tags"
  "http://127.0.0.1:${ports[1]}/api/v1/models"
  "http://127.0.0.1:${ports[2]}/api/v1/models" "http://127.0.0.1:${ports[2]}/v1/models"
  "http://127.0.0.1:${ports[3]}/api/v0/models"
  "http://127.0.0.1:${ports[4]}/v1/models"
  "http://127.0.0.1:${ports[5]}/v1/models" "http://127.0.0.1:${ports[5]}/props"
)
slowest_list() {
  local outs=()
  for _ in "${lists[@]}"; do outs+=(-o /dev/null); done
  curl -s --parallel --parallel-immediate -w '%{time_total}\n' "${outs[@]}" "${lists[@]}" 2>/dev/null |
    awk '$1 > most { most = $1 } END { printf "%.3f\n", most * 1000 }'
}

nowhere="11434=1,13305=1,8000=1,1234=1,1337=1,8080=1"
fakes="11434=${ports[0]},13305=${ports[1]},8000=${ports[2]},1234=${ports[3]},1337=${ports[4]},8080=${ports[5]}"
look() { QUENDRAL_SERVER_PORTS=$1 PATH=/nonexistent "$driver" >"$scratch/last"; head -n 1 "$scratch/last"; }
: >"$scratch/empty"; : >"$scratch/full"; : >"$scratch/lists"
for ((round = 1; round <= rounds; round++)); do
  look "$nowhere" >>"$scratch/empty"
  # The look and its peer take turns, the order reversed every other round.
  if ((round % 2)); then
    look "$fakes" >>"$scratch/full"; slowest_list >>"$scratch/lists"
  else
    slowest_list >>"$scratch/lists"; look "$fakes" >>"$scratch/full"
  fi
done
most=0
for i in 1 2 3 4 5 6; do
  n=$(cat "$scratch/most-$i" 2>/dev/null || echo 0)
  [ "$n" -gt "$most" ] && most=$n
done

echo "servers found in the last look:"; tail -n +2 "$scratch/last" | sed 's/^/  /'
echo "medians of $rounds rounds; the peer of the stand-ins' look is their slowest list answer"
figure_header
figure "look, nothing listening" "$(median "$scratch/empty")" "" 1 ms "at most" 900
figure "look, 6 stand-ins of $models models at $delay ms" "$(median "$scratch/full")" "$(median "$scratch/lists")" 1 ms plus \
  $(((models + 7) / 8 * 2 * delay + 200))
figure "most model requests at once at one stand-in" "$most" "" 1 req "at most" 8
