#include "core/archive/stream_end_checks.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <string_view>

#include "core/base/try.h"

namespace quendral {

namespace {

// Beyond the largest bzip2 block (900 kB before its runs are undone) and
// the bytes a read-ahead holds: far enough to reach the check of the block
// a damaged header came from, near enough to cost little.
constexpr std::uint64_t kReasonReach = 16u << 20;

// The error or one it wraps has one of the catalog keys.
bool says_one_of(const Error& error, std::initializer_list<std::string_view> keys) {
  for (const Error* at = &error; at != nullptr; at = at->cause())
    if (std::find(keys.begin(), keys.end(), at->msg().key) != keys.end()) return true;
  return false;
}

Status read_to_end(ByteStream& stream, std::uint64_t most) {
  std::array<std::uint8_t, 16384> scratch;
  while (most > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(most, scratch.size()));
    const std::size_t n = TRY(stream.read(std::span(scratch.data(), want)));
    if (n == 0) return {};
    most -= n;
  }
  return {};
}

}  // namespace

Status meet_end_checks(ByteStream& stream) {
  Status read = read_to_end(stream, std::numeric_limits<std::uint64_t>::max());
  if (!read && says_one_of(read.error(), {"archive.unexpected_end"})) return {};
  return read;
}

std::optional<Error> decoder_error_behind(ByteStream& stream, const Error& tar_error) {
  if (!says_one_of(tar_error, {"archive.tar_damaged", "archive.tar_name_too_long"})) return std::nullopt;
  Status further = read_to_end(stream, kReasonReach);
  if (further || further.error().is_stopped() || says_one_of(further.error(), {"archive.unexpected_end"}))
    return std::nullopt;
  return std::move(further).error();
}

}  // namespace quendral
