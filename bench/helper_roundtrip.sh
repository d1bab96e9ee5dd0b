#!/bin/sh
# A status round trip to the search helper, beside a bare loopback echo in
# the same run. Not run in CI.
#
#   sh bench/helper_roundtrip.sh [--binary PATH] [--trips N]
#
# The helper is started as `quendral --index-helper` with a home of its own
# ([search] text = true, and the name index, over an empty folder), greeted once, asked for its
# status once (which fills its cache of the store's counts), and then asked N
# more times on the same connection; each answer comes from the cache. The
# same client takes turns with it on an echo server on 127.0.0.1 (one
# thread per connection, TCP_NODELAY, one recv and one send per line):
# after each status round trip (before it, every other turn) it sends a
# line of the same size there and waits for it to come back.
#
# Goal: the status round trip costs at most 100 µs more than the echo round
# trip (the medians are compared).
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/bench/figures.sh"
binary=build-release/app/quendral
trips=5000
while [ $# -gt 0 ]; do
  case "$1" in
    --binary) binary=$2; shift 2 ;;
    --trips) trips=$2; shift 2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
done
[ -x "$binary" ] || { echo "no program at $binary (build it, or give --binary)" >&2; exit 2; }
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/docs" "$home/config/quendral" "$home/cache/quendral"
printf '[search]\ntext = true\ntext_roots = ["%s/docs"]\nname_roots = ["%s/docs"]\n' "$home" "$home" > "$home/config/quendral/config.toml"
env -i HOME="$home" XDG_CACHE_HOME="$home/cache" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  PATH=/usr/bin:/bin "$binary" --index-helper </dev/null >/dev/null 2>>"$home/cache/quendral/helper.log" &
helper=$!
# The medians and 90th percentiles in microseconds: helper, then echo.
set -- $(python3 - "$home/cache/quendral/index.addr" "$trips" <<'PY'
import socket, statistics, sys, threading, time
addr_file, trips = sys.argv[1], int(sys.argv[2])
for _ in range(600):
    try:
        port, token = open(addr_file).read().split("\n")[:2]
        if len(token) == 32: break
    except OSError: pass
    time.sleep(0.05)
else:
    sys.exit("the helper published no address")

def connect(port):
    s = socket.create_connection(("127.0.0.1", int(port)))
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s, s.makefile("rb")

def round_trip(sock, reader, line):
    t = time.perf_counter_ns()
    sock.sendall(line)
    reader.readline()
    return time.perf_counter_ns() - t

sock, reader = connect(port)
sock.sendall(('{"op":"hello","token":"%s","version":"2.34.0","protocol":2}\n' % token).encode())
reader.readline()
status = b'{"op":"status"}\n'
sock.sendall(status); reply = reader.readline()

def echo_server(listener):
    while True:
        conn, _ = listener.accept()
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        def serve(c):
            with c:
                while True:
                    data = c.recv(8192)
                    if not data: return
                    # The reply is as long as the helper's status line.
                    c.sendall(reply if data.endswith(b"\n") else b"")
        threading.Thread(target=serve, args=(conn,), daemon=True).start()
listener = socket.socket(); listener.bind(("127.0.0.1", 0)); listener.listen()
threading.Thread(target=echo_server, args=(listener,), daemon=True).start()
esock, ereader = connect(listener.getsockname()[1])

helper, echo = [], []
for i in range(trips):
    if i % 2:
        echo.append(round_trip(esock, ereader, status)); helper.append(round_trip(sock, reader, status))
    else:
        helper.append(round_trip(sock, reader, status)); echo.append(round_trip(esock, ereader, status))
sock.sendall(b'{"op":"restart"}\n'); reader.readline()
p90 = lambda t: sorted(t)[trips * 9 // 10] / 1000
print(statistics.median(helper) / 1000, p90(helper), statistics.median(echo) / 1000, p90(echo))
PY
)
wait "$helper" || true
echo "$trips trips each; 90th percentile: status $2 us, echo $4 us"
figure_header
figure "status round trip (loopback echo)" "$1" "$3" 1 us plus 100
