#pragma once
// What the checksum, split and join job sends: its progress, then exactly
// one final event with the list made or checked, the parts written or the
// file joined, or the error that ended it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/base/error.h"

namespace quendral {

struct SumsProgress {
  std::string name;  // the file being worked on
  std::uint64_t index = 0;
  std::uint64_t count = 0;
  std::uint64_t bytes_done = 0;
  std::uint64_t bytes_all = 0;
};
struct SumsList {
  std::filesystem::path path;
  std::uint64_t files = 0;
};
struct SumsMade {
  std::variant<SumsList, Error> result;  // the list written, or what ended the job
};
enum class ChecksumResult : std::uint8_t { Ok, Changed, Missing, Unreadable };
struct VerifyEntry {
  std::string name;  // as the list writes it
  std::optional<std::filesystem::path> path;
  ChecksumResult result = ChecksumResult::Ok;
  std::optional<Error> error;  // Unreadable: why
};
struct VerifyReport {
  std::vector<VerifyEntry> entries;
  bool stopped = false;
  std::filesystem::path list;
};
struct SumsVerified {
  std::variant<VerifyReport, Error> result;
};
struct SplitParts {
  std::vector<std::filesystem::path> parts;
  std::filesystem::path checksum_file;
};
struct SplitDone {
  std::variant<SplitParts, Error> result;
};
struct JoinedFile {
  std::filesystem::path path;
  std::uint8_t check = 2;  // 0 does not match its checksum, 1 matches, 2 nothing to compare
};
struct JoinDone {
  std::variant<JoinedFile, Error> result;
};
using ChecksumEvent = std::variant<SumsProgress, SumsMade, SumsVerified, SplitDone, JoinDone>;
inline bool is_final_event(const ChecksumEvent& e) { return !std::holds_alternative<SumsProgress>(e); }

}  // namespace quendral
