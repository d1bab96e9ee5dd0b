#!/bin/sh
# Container images open as folders in the panel, as a person sees it: Enter
# on a docker image archive shows the merged root (bin, etc, usr), not the
# archive's own manifest.json; Enter on bin (a link to usr/bin in the image)
# lists ls; the panel says the image is read-only; Enter on the index.json of
# an OCI layout opens it the same way. The images are written by
# tests/archive/make_image.py; no engine runs. The program runs in a private
# tmux server with its own HOME and XDG folders.
#   sh tests/image_panel.sh path/to/quendral
set -eu
# Absolute: the check runs in its own folder.
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/support/tmux_scratch.sh"
pane=img
. "$here/support/tmux_screen.sh"
tmux_scratch image-panel
# The program's other panel shows the check's own folder, not the build's.
cd "$scratch"
mkdir -p "$scratch/files"
# The search helper the program starts reads only the check's own files.
printf '[search]\nname_roots = ["%s"]\ntext_roots = ["%s"]\n' "$scratch/files" "$scratch/files" \
  >"$scratch/config/quendral/config.toml"
. "$here/support/slow_passes.sh"

for format in docker oci-dir; do
  out="$scratch/files/image.tar"
  [ "$format" = docker ] || out="$scratch/files/layout"
  python3 "$here/archive/make_image.py" <<JSON
{"format": "$format", "out": "$out", "tags": ["team/app:1.0"],
 "config": {"os": "linux", "architecture": "amd64"},
 "layers": [{"compress": "gzip", "entries": [
              {"name": "etc/hostname", "data": "box"}, {"name": "usr/bin/ls", "data": "ELF"},
              {"name": "bin", "type": "symlink", "link": "usr/bin"}, {"name": "f", "data": "gone"}]},
            {"compress": "zstd", "entries": [{"name": ".wh.f"}]}]}
JSON
done

# Starts the program on an item and presses Enter on it.
enter() {
  # A session of its own keeps the server up: killing the last session ends
  # the server, and a new session asked for meanwhile finds it gone.
  tmux -L "$sock" has-session -t keep 2>/dev/null ||
    tmux -L "$sock" -f /dev/null new-session -d -s keep "sleep 3600"
  tmux -L "$sock" kill-session -t img >/dev/null 2>&1 || true
  tmux -L "$sock" -f /dev/null new-session -d -s img -x 200 -y 40 "$program $1"
  wait_cursor "$(basename "$1")"
  tmux -L "$sock" send-keys -t img Enter
}

enter "$scratch/files/image.tar"
wait_for "etc"
wait_for "usr"
if shows "manifest.json"; then
  echo "the image's own manifest.json is listed" >&2
  tmux -L "$sock" capture-pane -p -t img >&2
  exit 1
fi
wait_for "Read-only"
tmux -L "$sock" send-keys -t img Down Enter
wait_for "ls"

enter "$scratch/files/layout/index.json"
wait_for "etc"
wait_for "bin"
fail_on_slow_passes
echo "container images open as folders in the panel"
