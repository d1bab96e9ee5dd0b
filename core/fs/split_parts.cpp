/*
 * Works out, from the bytes of a name, which part of a split file a path is, and builds the names
 * of its siblings. The parsers cut the last component at its last dot and give what follows to one
 * shared digit check, so they agree on what a part looks like. The width read from one part is
 * handed on when other names of its set are built, which keeps the set's own padding. Only the
 * listing of parts asks the disk.
 */
#include "core/fs/split_parts.h"

#include <sys/stat.h>

#include <limits>
#include <string>

#include "core/fs/copy_engine.h"
#include "core/fs/file_kinds.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The value of an extension of only ASCII digits, at least three of them,
// when it fits `limit`.
std::optional<std::uint64_t> part_digits(std::string_view ext, std::uint64_t limit) {
  if (ext.size() < 3) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : ext) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tested before multiplying, so the sum can neither wrap nor pass the limit: with a limit of
    // 4294967295, n = 429496729 still takes the digit 5 but refuses 6.
    if (n > (limit - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

bool is_regular_following_links(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

fs::path split_part_name(const fs::path& whole, std::uint64_t n, std::size_t width) {
  std::string digits = std::to_string(n);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return fs::path(whole.native() + "." + digits);
}

std::size_t split_part_width(std::uint64_t parts) { return std::max<std::size_t>(3, std::to_string(parts).size()); }

std::optional<fs::path> whole_file_of_first_part(const fs::path& path) {
  // The name's own bytes, as a split made them: one that is not UTF-8 is
  // joined like any other.
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const auto n = part_digits(std::string_view(name).substr(dot + 1), std::numeric_limits<std::uint32_t>::max());
  // An empty result also differs from 1, so this one test refuses both a name that is no part and
  // a later part such as x.002.
  if (n != 1u) return std::nullopt;
  return path.parent_path() / name.substr(0, dot);
}

std::optional<SplitPartNumber> split_part_number(const fs::path& path) {
  const std::string name = path.filename().native();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  const auto n = part_digits(ext, std::numeric_limits<std::uint64_t>::max());
  if (!n) return std::nullopt;
  return SplitPartNumber{*n, path.parent_path() / name.substr(0, dot), ext.size()};
}

std::optional<fs::path> first_part_of_set(const fs::path& path) {
  const auto part = split_part_number(path);
  if (!part) return std::nullopt;
  return split_part_name(part->whole, 1, part->width);
}

std::vector<fs::path> list_split_parts(const fs::path& first) {
  const auto whole = whole_file_of_first_part(first);
  if (!whole) return {};
  const std::string name = first.filename().native();
  // The dot must exist, since whole_file_of_first_part found it. x.0001 gives width 4, so the next
  // name tried is x.0002; with width 3, x.999 is followed by x.1000.
  const std::size_t width = name.size() - name.rfind('.') - 1;
  std::vector<fs::path> parts;
  for (std::uint64_t n = 1;; ++n) {
    fs::path part = split_part_name(*whole, n, width);
    if (!is_regular_following_links(part)) break;
    parts.push_back(std::move(part));
  }
  return parts;
}

Error name_taken_error(const fs::path& path) {
  return fs_error(IoKind::AlreadyExists, Message("split.taken", {{"name", file_name_text(path.native())}}));
}

}  // namespace quendral
