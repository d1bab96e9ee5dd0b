#!/bin/sh
# F3 and Alt+Enter on model files and documents, as a person sees it: an
# ONNX model's operator sets, input and parameters (never its initializer
# as an input) with the hint on its graph, the same facts in Properties; a
# PCX's facts with the hint on its pixels; an AsciiDoc document as reading
# text; a GGUF model's chat template; and a pipe, which the viewer refuses
# at once instead of waiting on it. The program runs in a private tmux
# server with its own HOME and XDG folders.
#   sh tests/neural_facts_view.sh path/to/quendral path/to/net.onnx
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=neural
. "$here/support/tmux_screen.sh"
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
onnx=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
tmux_scratch neural-facts
cd "$scratch"
mkdir -p "$scratch/files"
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

cp "$onnx" "$scratch/files/net.onnx"
mkfifo "$scratch/files/pipe"
cat >"$scratch/files/guide.adoc" <<'ADOC'
= Guide
:product: Viewer

{product} 2 reads *this*.

. first step
. second step
ADOC
python3 - "$scratch/files" <<'PY'
import struct, sys
d = sys.argv[1] + "/"
pcx = bytearray(128)
pcx[0], pcx[1], pcx[2], pcx[3] = 10, 5, 1, 8
struct.pack_into("<HHHH", pcx, 4, 0, 0, 319, 199)
pcx[65] = 1
struct.pack_into("<H", pcx, 66, 320)
open(d + "screen.pcx", "wb").write(bytes(pcx))
def text(s):
    b = s.encode()
    return struct.pack("<Q", len(b)) + b
gguf = b"GGUF" + struct.pack("<IQQ", 3, 0, 2)
gguf += text("general.architecture") + struct.pack("<I", 8) + text("llama")
gguf += text("tokenizer.chat_template") + struct.pack("<I", 8) + text("{% for m in messages %}<|turn|>{{ m.content }}{% endfor %}")
open(d + "chat.gguf", "wb").write(gguf)
PY

shows() { screen | grep -qE -- "$1"; }
# Starts the program on a file and presses a key on it.
press_on() {
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t neural >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s neural -x 160 -y 45 "$program $scratch/files/$1"
  wait_cursor "$1"
  tmux -L "$sock" send-keys -t neural "$2"
}

press_on net.onnx F3
wait_for "Operator sets +ai.onnx 17, com.microsoft 1"
wait_for "  x  float32\[1,3,height,\?\]"
wait_for "Parameters +1\.7 k \(1728\)"
wait_for "Netron"
if shows "  w  float32"; then
  echo "an initializer was shown as an input" >&2
  exit 1
fi

press_on net.onnx M-Enter
wait_for "Operator sets +ai.onnx 17, com.microsoft 1"
wait_for "Inputs +x float32\[1,3,height,\?\]"

press_on screen.pcx F3
wait_for "Size in pixels +320 × 200"
wait_for "A terminal cannot draw it: the desktop app's preview shows the picture\."

press_on guide.adoc F3
wait_for "AsciiDoc"
wait_for "====="
wait_for "Viewer 2 reads this\."
wait_for "2\. second step"

press_on chat.gguf F3
wait_for "Chat template"
wait_for "<\|turn\|>"

# A pipe cannot be named on the command line: the cursor steps to it from
# the model beside it.
press_on net.onnx Down
wait_cursor pipe
tmux -L "$sock" send-keys -t neural F3
wait_for "Not a regular file \(a pipe or a device\): the viewer reads files only\."
fail_on_slow_passes
echo "F3 shows the facts of models, pictures and documents, and refuses a pipe at once"
