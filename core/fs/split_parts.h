#pragma once
// The parts of a split file: x.001, x.002 and so on beside the whole file
// x, numbered from 1 and zero-padded to the part width (at least three
// digits), with x.sha256 holding the checksum of the whole.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/base/error.h"

namespace quendral {

// Part `n` of `whole`: its last component (as raw bytes), ".", and `n`
// padded with zeros to `width` digits (more when `n` needs them).
std::filesystem::path split_part_name(const std::filesystem::path& whole, std::uint64_t n, std::size_t width);

// The part width of a new split into `parts` parts: their digit count, at
// least 3.
std::size_t split_part_width(std::uint64_t parts);

// The whole file when `path` names a first part: a last component (its
// raw bytes, UTF-8 or not) with a last "." that has something before it and
// after it only ASCII digits, at least three, whose value is 1 (x.001,
// x.0001, x.7z.001).
std::optional<std::filesystem::path> whole_file_of_first_part(const std::filesystem::path& path);

// A part of any number: the number its last extension of three or more
// digits stands for, and the path without that extension.
struct SplitPartNumber {
  std::uint64_t number = 0;
  std::filesystem::path whole;
  std::size_t width = 0;  // the digits of the extension
};
std::optional<SplitPartNumber> split_part_number(const std::filesystem::path& path);

// The first part of the set that the part `path` belongs to, with the same
// width (x.002 gives x.001), or none when `path` is no part.
std::optional<std::filesystem::path> first_part_of_set(const std::filesystem::path& path);

// The parts of the split whose first part is `first`, in order: part 1,
// 2, 3 ... while each is a regular file (links followed); the first one
// missing or of another kind ends the list. Empty when `first` is no first
// part or not a regular file.
std::vector<std::filesystem::path> list_split_parts(const std::filesystem::path& first);

// The refusal for a name that is already taken, of kind "already exists":
// "split.taken" ("{name} is there already: nothing is written over").
Error name_taken_error(const std::filesystem::path& path);

}  // namespace quendral
