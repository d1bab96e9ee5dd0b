#!/usr/bin/env python3
"""Writes a container image the way the tools do, without an engine.

Reads a JSON description on standard input:
  {"format": "docker" | "oci-dir" | "oci-tar",
   "out": path (a tar file, or the layout's folder for oci-dir),
   "tags": [...], "config": {...} or null,
   "layers": [{"compress": "gzip" | "zstd" | "none",
               "entries": [{"name", "type": "file|dir|symlink|hardlink",
                            "data", "link", "mode", "mtime"}]}
              or {"raw_file": path} for a blob taken as it is],
   "platforms": [platform objects, one manifest each, in index order],
   "drop_blobs": [layer numbers whose blob is left out]}
"""
import gzip
import hashlib
import io
import json
import os
import subprocess
import sys
import tarfile

TYPES = {"file": tarfile.REGTYPE, "dir": tarfile.DIRTYPE, "symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE}


def layer_tar(entries):
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.GNU_FORMAT) as tar:
        for e in entries:
            info = tarfile.TarInfo(e["name"])
            info.type = TYPES[e.get("type", "file")]
            info.mode = e.get("mode", 0o644)
            info.mtime = e.get("mtime", 1_600_000_000)
            info.linkname = e.get("link", "")
            data = e.get("data", "").encode()
            info.size = len(data) if info.type == tarfile.REGTYPE else 0
            tar.addfile(info, io.BytesIO(data) if info.size else None)
    return out.getvalue()


def compress(data, how):
    if how == "gzip":
        return gzip.compress(data, mtime=0)
    if how == "zstd":
        return subprocess.run(["zstd", "-q", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout
    return data


def layer_blob(layer):
    if "raw_file" in layer:
        with open(layer["raw_file"], "rb") as f:
            return f.read()
    return compress(layer_tar(layer.get("entries", [])), layer.get("compress", "none"))


def digest(data):
    return hashlib.sha256(data).hexdigest()


def tar_of(files, out):
    with tarfile.open(out, "w", format=tarfile.GNU_FORMAT) as tar:
        for name, data in files:
            info = tarfile.TarInfo(name)
            info.size = len(data)
            info.mtime = 1_600_000_000
            tar.addfile(info, io.BytesIO(data))


def main():
    spec = json.load(sys.stdin)
    blobs = [layer_blob(layer) for layer in spec.get("layers", [])]
    dropped = set(spec.get("drop_blobs", []))
    config = spec.get("config")
    config_bytes = json.dumps(config).encode() if config is not None else None
    files = []
    if spec["format"] == "docker":
        names = []
        for i, blob in enumerate(blobs):
            name = f"{digest(blob)}/layer.tar"
            names.append(name)
            if i not in dropped:
                files.append((name, blob))
        entry = {"RepoTags": spec.get("tags", []), "Layers": names}
        if config_bytes is not None:
            entry["Config"] = f"{digest(config_bytes)}.json"
            files.append((entry["Config"], config_bytes))
        files.insert(0, ("manifest.json", json.dumps([entry]).encode()))
    else:
        def blob(data):
            files.append((f"blobs/sha256/{digest(data)}", data))
            return {"digest": f"sha256:{digest(data)}", "size": len(data)}
        layers = []
        for i, b in enumerate(blobs):
            d = {"mediaType": "application/vnd.oci.image.layer.v1.tar+gzip", "digest": f"sha256:{digest(b)}", "size": len(b)}
            layers.append(d)
            if i not in dropped:
                files.append((f"blobs/sha256/{digest(b)}", b))
        manifest = {"schemaVersion": 2, "layers": layers}
        if config_bytes is not None:
            manifest["config"] = dict(blob(config_bytes), mediaType="application/vnd.oci.image.config.v1+json")
        manifest_desc = blob(json.dumps(manifest).encode())
        descriptors = []
        for platform in spec.get("platforms", [None]):
            d = dict(manifest_desc, mediaType="application/vnd.oci.image.manifest.v1+json")
            if platform is not None:
                d["platform"] = platform
            descriptors.append(d)
        for i, tag in enumerate(spec.get("tags", [])):
            if i < len(descriptors):
                descriptors[i]["annotations"] = {"io.containerd.image.name": tag}
        files.append(("oci-layout", b'{"imageLayoutVersion": "1.0.0"}'))
        files.append(("index.json", json.dumps({"schemaVersion": 2, "manifests": descriptors}).encode()))
    if spec["format"] == "oci-dir":
        for name, data in files:
            path = os.path.join(spec["out"], name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
    else:
        tar_of(files, spec["out"])


main()
