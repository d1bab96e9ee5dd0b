#pragma once
// Which recordings a transcription of some files and folders covers, and
// their known total length: the program shows this cost before it asks, and
// the helper queues exactly these files.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::helper {

inline constexpr std::size_t kMostPlannedRecordings = 10000;

struct TranscriptionPlan {
  std::vector<std::string> files;  // at most 10,000, in walk order
  std::uint64_t length = 0;        // seconds, held at the largest value
  std::uint64_t unknown = 0;       // planned files of unknown length
  bool operator==(const TranscriptionPlan&) const = default;
};

// What the plan asks of a file: whether its name is that of a recording,
// and its length in whole seconds when it can be told.
struct RecordingFacts {
  std::function<bool(std::string_view path)> is_recording;
  std::function<std::optional<std::uint64_t>(std::string_view path)> duration;
};

// The facts known so far: no file is taken for a recording yet.
RecordingFacts no_recordings_known();

// Depth first: the given paths last one first, a folder's entries in
// ascending byte order, each sub-folder whole before the next entry. Links,
// devices and what cannot be read are left out.
TranscriptionPlan queue_transcriptions(const std::vector<std::string>& paths, const RecordingFacts& facts);

}  // namespace quendral::helper
