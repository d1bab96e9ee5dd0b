#pragma once
// What a disk image holds, read from at most three small regions of the
// file: its container format and variant, the disk's size, the size on
// disk, the partition table and its partitions, the file system and label.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/places/fact_row.h"

namespace quendral {

struct DiskPartition {
  std::string kind;
  std::string name;
  std::uint64_t start = 0;
  std::uint64_t size = 0;
  bool operator==(const DiskPartition&) const = default;
};

struct DiskImageFacts {
  std::optional<std::uint64_t> virtual_size;
  std::vector<DiskPartition> partitions;
  std::optional<std::string> label;
  std::string format;
  std::uint64_t size_on_disk = 0;
  std::optional<std::string> variant;
  std::optional<std::string> file_system;
  std::optional<std::string> partition_table;
};

std::optional<DiskImageFacts> disk_image_facts(const std::filesystem::path& path);
// The same as the rows the properties view lists: the format (and its
// variant), the disk's size, the size on disk, the label, the file system,
// the partition table and each partition (kind, size, start, and its name
// when it has one); none when the content is not recognised.
std::optional<std::vector<FactRow>> disk_image_fact_rows(const std::filesystem::path& path);
// The facts a head and a tail of a file tell (the fuzz target's road);
// `read_at` gives further regions (VHDX), none when it cannot.
bool probe_disk_contents(std::span<const std::uint8_t> head, DiskImageFacts& facts);
std::string format_guid(std::span<const std::uint8_t, 16> guid);
std::optional<std::string> vmdk_variant(const std::string& text);

}  // namespace quendral
