#pragma once
// The one writer of edited text files (the built-in editor, the compare
// view): the text goes back in the encoding and line ends it came in, never
// over a file that changed on the disk since it was read, and without losing
// what the file carries besides its bytes.
//
// A plain file of one's own (one link, no ACL, no user extended attributes)
// is replaced through a temporary file beside it, created exclusively with
// mode 0600, given the file's group and permission bits, flushed and renamed
// over it. Any other file is rewritten in place, which keeps its inode,
// links, owner, ACL and attributes; the room for its new length is made
// sure of before its first byte is overwritten, so that a disk too full for
// the new text leaves the old one whole. A link is followed to the file it
// names, so the link stays a link.

#include <filesystem>
#include <optional>
#include <string_view>

#include "core/base/error.h"
#include "core/base/result.h"
#include "core/text/file_stamp.h"
#include "core/text/text_decoding.h"

namespace quendral {

struct SaveError {
  enum class Kind { ChangedOnDisk, Unencodable, Io };
  Kind kind = Kind::Io;
  char32_t character = 0;   // Unencodable: the character the encoding lacks
  std::optional<Error> io;  // Io: the system's error
};

// The error to show for a failed save: "editor.changed",
// "editor.unencodable" {char}, or the system's error as it stands.
Error save_error(const SaveError& failure);

class SaveOutcome {
 public:
  SaveOutcome(FileStamp stamp) : stamp_(stamp) {}
  SaveOutcome(SaveError failure) : failure_(std::move(failure)) {}
  bool ok() const { return !failure_.has_value(); }
  const FileStamp& stamp() const { return stamp_; }
  const SaveError& failure() const { return *failure_; }

 private:
  FileStamp stamp_;
  std::optional<SaveError> failure_;
};

// Writes `text` (UTF-8, LF line ends) to `path`, with CR LF line ends when
// `crlf` is set. With `expected`, a file whose stamp differs is left alone
// (ChangedOnDisk); a character the encoding lacks leaves it alone too
// (Unencodable). The answer is the stamp of the written file. Blocks.
SaveOutcome save_merged_side(const std::filesystem::path& path, std::string_view text, TextEncoding encoding,
                             bool crlf, const std::optional<FileStamp>& expected);

}  // namespace quendral
