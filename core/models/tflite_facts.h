#pragma once
// TensorFlow Lite models (FlatBuffers, identifier "TFL3") navigated by
// offsets through a cache of at most 256 pages of 64 KiB: schema version,
// description, the first subgraph's inputs and outputs, operators and the
// parameter elements of constant tensors. Weight buffers are measured by
// their counts, never read.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/models/neural_facts.h"

namespace quendral {

class RegularFile;

struct PagedFile {
  explicit PagedFile(std::unique_ptr<RegularFile> file);
  PagedFile(PagedFile&&) noexcept;
  ~PagedFile();

  std::unique_ptr<RegularFile> file;
  std::uint64_t size = 0;
  std::uint64_t budget = 8'000'000;  // values read
  std::unordered_map<std::uint64_t, std::string> pages;
};

inline constexpr std::size_t kPagedFilePages = 256;
inline constexpr std::uint64_t kPagedFilePageSize = 64 * 1024;

std::optional<PagedFile> open_paged_file(const std::filesystem::path& path);

std::optional<std::uint8_t> fb_read_u8(PagedFile& f, std::uint64_t at);
std::optional<std::uint16_t> fb_read_u16(PagedFile& f, std::uint64_t at);
std::optional<std::uint32_t> fb_read_u32(PagedFile& f, std::uint64_t at);
std::optional<std::uint64_t> fb_read_u64(PagedFile& f, std::uint64_t at);

struct FbVector {
  std::uint64_t start = 0;  // the first element
  std::uint64_t count = 0;
};
// The vector (or string) field of the table; an absent one is empty.
std::optional<FbVector> fb_vector_field(PagedFile& f, std::uint64_t table, unsigned field);
std::optional<std::uint64_t> fb_vector_table(PagedFile& f, std::uint64_t start, std::uint64_t i);
std::optional<std::string> fb_read_string(PagedFile& f, std::uint64_t table, unsigned field);
std::optional<std::vector<std::int32_t>> fb_read_int_vector(PagedFile& f, std::uint64_t table, unsigned field);

std::optional<NeuralPort> tflite_tensor_port(PagedFile& f, const FbVector& tensors, std::int64_t index);

std::optional<NeuralFacts> read_tflite_facts(const std::filesystem::path& path);

// The name of a builtin operator code 0 … 209; empty past the table.
std::string tflite_builtin_operator_name(std::int64_t code);

}  // namespace quendral
