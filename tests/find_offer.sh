#!/bin/sh
# The find dialog's offer as a person meets it: Ask set to a built-in model
# that runs on the processor, a graphics card (a stand-in nvidia-smi) and an
# Ollama offering a chat model (a stand-in on a free port, where the look
# for model servers is sent by QUENDRAL_SERVER_PORTS): a question typed in
# the find dialog shows the offer to use the server's model within 3 s, and
# Enter on it writes ask_model into config.toml.
#   sh tests/find_offer.sh path/to/quendral
set -eu
here=$(cd "$(dirname "$0")" && pwd)
pane=offer
. "$here/support/tmux_screen.sh"
. "$here/support/tmux_scratch.sh"
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
# The stand-in Ollama ends with the check.
fake_pid=
at_exit() { [ -z "$fake_pid" ] || kill "$fake_pid" 2>/dev/null; }
tmux_scratch find-offer
cd "$scratch"
mkdir -p "$scratch/bin" "$scratch/files"
cat >"$scratch/ollama.py" <<'PY'
import json
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def answer(self, status, value):
        data = json.dumps(value).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)
    def do_GET(self):
        if self.path == "/api/tags":
            self.answer(200, {"models": [{"name": "qwen3:14b"}]})
        elif self.path == "/api/ps":
            self.answer(200, {"models": []})
        else:
            self.answer(404, {"error": "not here"})
    def do_POST(self):
        self.rfile.read(int(self.headers.get("Content-Length", "0")))
        if self.path == "/api/show":
            self.answer(200, {"capabilities": ["completion"]})
        else:
            self.answer(404, {"error": "not here"})

server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
PY
python3 "$scratch/ollama.py" >"$scratch/port" 2>"$scratch/fake.err" &
fake_pid=$!
i=0
until [ -s "$scratch/port" ]; do
  i=$((i + 1))
  [ $i -lt 100 ] || { echo "the stand-in Ollama never listened" >&2; cat "$scratch/fake.err" >&2; exit 1; }
  sleep 0.1
done
port=$(head -n 1 "$scratch/port")
printf '#!/bin/sh\necho "NVIDIA GeForce RTX 4070, 12282"\n' >"$scratch/bin/nvidia-smi"
chmod +x "$scratch/bin/nvidia-smi"
cat >"$scratch/config/quendral/config.toml" <<CONFIG
[search]
name_roots = ["$scratch/files"]
text_roots = ["$scratch/files"]
meaning = true
meaning_engine = "ollama"
meaning_url = "http://127.0.0.1:$port"
ask_model = "builtin:qwen3-14b"
CONFIG
# Ollama's place at the stand-in, every other place where nothing listens.
export PATH="$scratch/bin:$PATH" QUENDRAL_SERVER_PORTS="11434=$port,13305=1,8000=1,1234=1,1337=1,8080=1"
. "$here/support/slow_passes.sh"

tmux -L "$sock" -f /dev/null new-session -d -s offer -x 120 -y 36 "$program $scratch/files"
wait_for "files"
keys C-f
wait_for "Everywhere"
keys -l "what is the rocket called?"
# The look runs in the background from the dialog's first pass on.
wait_for "Qwen3 14B is slow here, on the processor · Enter: Use qwen3:14b" 30
keys Down
keys Enter
wait_for "Saved to "
grep -q '^ask_model = "qwen3:14b"' "$scratch/config/quendral/config.toml" || {
  echo "ask_model was not saved:" >&2; cat "$scratch/config/quendral/config.toml" >&2; exit 1; }
fail_on_slow_passes
echo "The find dialog offers the server's model and Enter saves it"
