#pragma once
// Tracker music modules (ProTracker MOD, Scream Tracker 3 S3M, FastTracker
// 2 XM, Impulse Tracker IT) told by their headers, never played: format,
// title, channels, patterns, instruments, samples, the length of the order
// list, the program that made the file and the sample names. No count or
// offset of the file is trusted: every read is checked against the bytes
// read (at most 64 MiB), and every loop is capped.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/places/fact_row.h"

namespace quendral {

struct ModuleFacts {
  std::string format;  // "ProTracker MOD (M.K.)", "Scream Tracker 3 S3M" …
  std::string title;
  std::string made_with;
  std::vector<std::string> sample_names;  // the non-empty ones, at most 256
  std::uint64_t channels = 0;
  std::uint64_t patterns = 0;
  std::uint64_t instruments = 0;
  std::uint64_t samples = 0;
  std::uint64_t length = 0;  // positions in the order list
};

// Whether the name's extension, ASCII-lowercased, is mod, s3m, xm or it.
bool is_tracker_module(const std::filesystem::path& path);

// The module's facts; the content decides the format. None for a file not
// named as a module, one that cannot be read, or one of no known format.
std::optional<ModuleFacts> tracker_module_facts(const std::filesystem::path& path);
// The same for bytes in memory.
std::optional<ModuleFacts> tracker_module_facts_of(std::string_view bytes);

// The lines the properties view shows (the sample names are not among
// them).
std::vector<FactRow> module_facts_lines(const ModuleFacts& facts);

// A fixed-width text field: up to its first NUL, bytes outside 0x20..0x7E
// as spaces, spaces trimmed.
std::string module_text(std::string_view bytes, std::size_t at, std::size_t width);

// The writing program of an S3M or IT file from its Cwt/v word
// ("Scream Tracker 3.20"), empty when unknown.
std::string tracker_version_text(std::uint16_t cwtv);

}  // namespace quendral
