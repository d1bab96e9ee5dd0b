#!/bin/sh
# Pins the tool images: asks the registry for the digest of each image
# reference of core/config/pinned_images.cpp with skopeo (Debian's skopeo
# package) and writes it into that row's digest field. A row whose image
# cannot be asked keeps the digest it had. Needs the network: a maintainer
# runs it by hand before a release; CI never does.
#
#   sh scripts/pin-images.sh [--check]
#
# --check  only print each reference with its published digest
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
table="$here/core/config/pinned_images.cpp"

check=""
[ "${1:-}" = "--check" ] && check=1

if ! command -v skopeo >/dev/null 2>&1; then
  echo "skopeo is needed: sudo apt install skopeo" >&2
  exit 1
fi

# The rows: {"engine", "registry/owner/image:tag", "digest", download, disk},
grep -o '{"[a-z]*", "[^"]\+", "[0-9a-f]*",' "$table" | while IFS= read -r row; do
  reference=$(printf '%s\n' "$row" | cut -d'"' -f4)
  digest=$(skopeo inspect --no-tags --format '{{.Digest}}' "docker://$reference" 2>/dev/null) || {
    echo "$reference: not reached, left as it was" >&2
    continue
  }
  hex=${digest#sha256:}
  case "$hex" in
    *[!0-9a-f]* | "") echo "$reference: no sha256 digest ($digest)" >&2; continue ;;
  esac
  [ ${#hex} -eq 64 ] || { echo "$reference: a digest of ${#hex} digits" >&2; continue; }
  echo "$reference@sha256:$hex"
  [ -n "$check" ] && continue
  escaped=$(printf '%s' "$reference" | sed 's/[.[\*^$/]/\\&/g')
  sed -i "s/\(\"$escaped\", \"\)[0-9a-f]*\"/\1$hex\"/" "$table"
done
