#pragma once
// Joining the parts of a split file back into the whole, through a
// temporary dot file in the parts' folder that takes the whole file's name
// only when complete, and checking the result against the SHA-256 in the
// checksum file beside the parts. The parts themselves stay.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/base/result.h"
#include "core/base/stop.h"
#include "core/checksums/progress.h"

namespace quendral {

// The verdict on a joined file.
enum class JoinCheck : std::uint8_t {
  Mismatch = 0,    // it differs from its checksum
  Matches = 1,     // it matches
  NoChecksum = 2,  // no usable checksum was found
};

struct JoinResult {
  std::filesystem::path path;  // the joined file
  JoinCheck check = JoinCheck::NoChecksum;
  // Set when a join that does not match its checksum found a file of the
  // joined name: that file stays as it was, and `path` is the free name
  // beside it that the joined bytes were put under.
  std::optional<std::filesystem::path> kept = std::nullopt;
};

// Joins the split whose first part is `first_part` (name.001). Without
// `replace` an existing file of the joined name is never replaced, also
// when it appears while the parts are joined ("split.taken"); with it, it
// is replaced only at the very end, and only by a join that does not
// differ from its checksum (a damaged join goes beside it, under
// damaged_join_name). Refusals: "split.not_first" and
// "split.no_parts". A failure or stop removes the temporary file and
// leaves the joined name as it was; a stop ends with split_stopped_error().
Result<JoinResult> join_parts(const std::filesystem::path& first_part, bool replace, const StopFlag& stop,
                              const ProgressSink& progress);

// The temporary file's name: ".", the joined name, ".quendral-join-", the
// process id and ".tmp"; the joined name is shortened when the whole would
// not fit in one name.
std::string join_temp_name(const std::string& joined_name, long pid);

// The name a damaged join is put under beside a file of the joined name:
// the joined name and ".damaged" for `n` 1, then ".damaged-2",
// ".damaged-3" and so on; the joined name is shortened, a whole character
// at a time, when the whole would not fit in one name.
std::string damaged_join_name(const std::string& joined_name, std::uint64_t n);

}  // namespace quendral
