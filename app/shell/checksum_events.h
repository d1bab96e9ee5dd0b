#pragma once
// What the checksum, split and join job sends: its progress, then exactly
// one final event with the list made or checked, the parts written or the
// file joined, or the error that ended it.

#include <variant>

#include "core/base/result.h"
#include "core/checksums/join_parts.h"
#include "core/checksums/make_checksum_list.h"
#include "core/checksums/progress.h"
#include "core/checksums/split_file.h"
#include "core/checksums/verify_checksum_list.h"

namespace quendral {

// The file being worked on, how many came before it, and the bytes.
using SumsProgress = ChecksumProgress;

struct SumsMade {
  Result<MadeChecksumList> result;
};
struct SumsVerified {
  Result<ListCheck> result;
};
struct SplitDone {
  Result<SplitResult> result;
};
struct JoinDone {
  Result<JoinResult> result;
};

using ChecksumEvent = std::variant<SumsProgress, SumsMade, SumsVerified, SplitDone, JoinDone>;
inline bool is_final_event(const ChecksumEvent& e) { return !std::holds_alternative<SumsProgress>(e); }

}  // namespace quendral
