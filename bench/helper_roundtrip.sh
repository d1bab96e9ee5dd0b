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
# same client then sends N lines of the same size to an echo server on
# 127.0.0.1 (one thread per connection, TCP_NODELAY, one recv and one send
# per line) and waits for each line to come back.
#
# Goal: the status round trip costs at most 100 µs more than the echo round
# trip (the medians are compared).
set -eu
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
python3 - "$home/cache/quendral/index.addr" "$trips" <<'PY'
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

def round_trips(sock, reader, line, n):
    times = []
    for _ in range(n):
        t = time.perf_counter_ns()
        sock.sendall(line)
        reader.readline()
        times.append(time.perf_counter_ns() - t)
    return times

sock, reader = connect(port)
sock.sendall(('{"op":"hello","token":"%s","version":"2.34.0","protocol":2}\n' % token).encode())
reader.readline()
status = b'{"op":"status"}\n'
sock.sendall(status); reply = reader.readline()
helper = round_trips(sock, reader, status, trips)
sock.sendall(b'{"op":"restart"}\n'); reader.readline()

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
echo = round_trips(esock, ereader, status, trips)

h, e = statistics.median(helper) / 1000, statistics.median(echo) / 1000
print(f"status round trip, {trips} trips: median {h:.1f} µs (p90 {sorted(helper)[trips*9//10]/1000:.1f})")
print(f"bare loopback echo, {trips} trips: median {e:.1f} µs (p90 {sorted(echo)[trips*9//10]/1000:.1f})")
print(f"difference: {h - e:+.1f} µs (goal: at most +100 µs) {'met' if h - e <= 100 else 'NOT met'}")
PY
wait "$helper" || true
