#pragma once
// The kind of a file-operation job: it picks the operation run per item and
// the texts shown when the job stops or fails.

namespace quendral {

enum class FileOpKind {
  Pack,           // pack the items into a new archive
  PackEncrypted,  // the same, into an archive with a password
  Copy,
  Move,
  Extract,
  Trash,  // move to the bin
  Delete,
  Create,
};

inline bool is_pack(FileOpKind kind) { return kind == FileOpKind::Pack || kind == FileOpKind::PackEncrypted; }

}  // namespace quendral
