# Sourced by the benchmarks that time a first frame: shaped_folder N makes
# (once, kept in "$cache") a folder of N empty files whose names have
# several shapes (digits, upper and lower case, accented letters, spaces,
# extensions), so that the collation has work to do, and prints its path.
# Its first name in every program's order is "$marker".
marker="0000 first-frame marker"
shaped_folder() {
  local folder="$cache/folder-$1"
  if [ ! -f "$folder.done" ]; then
    echo "Making $folder ..." >&2
    rm -rf "$folder"
    mkdir -p "$folder"
    python3 - "$folder" "$marker" "$1" <<'PY'
import os, sys
folder, marker, entries = sys.argv[1], sys.argv[2], int(sys.argv[3])
shapes = ["IMG_{:06d}.jpg", "report {} final.pdf", "Ärger-{}.txt", "notes_{}.md",
          "data.{}.csv", "Élan {}", "zebra-{:05d}.tar.gz", "b{}"]
open(os.path.join(folder, marker), "w").close()
for i in range(entries - 1):
    name = shapes[i % len(shapes)].format(i)
    open(os.path.join(folder, name), "w").close()
PY
    touch "$folder.done"
  fi
  echo "$folder"
}
