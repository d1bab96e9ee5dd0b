#pragma once
// The in-memory sign bits of the stored vectors, and the changes the
// writers of `chunks` hand it. Kept small: the store's own header holds it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quendral {

// One row per searchable stored vector: its file, its passage number and
// `width` words of sign bits.
struct SignIndex {
  std::vector<std::int64_t> files;
  std::vector<std::uint32_t> numbers;
  std::vector<std::uint64_t> words;
  std::size_t width = 0;
  std::size_t rows() const { return files.size(); }
};

struct SignIndexChange {
  enum class Kind { Clear, RemoveFiles, SetFile };
  Kind kind = Kind::Clear;
  bool replace = false;             // SetFile: the file may already have rows
  std::int64_t file = 0;            // SetFile
  std::vector<std::int64_t> files;  // RemoveFiles
  std::vector<std::string> vectors;  // SetFile: the file's vectors in passage order

  static const SignIndexChange Clear;
  static SignIndexChange remove_files(std::vector<std::int64_t> ids) {
    SignIndexChange c;
    c.kind = Kind::RemoveFiles;
    c.files = std::move(ids);
    return c;
  }
  static SignIndexChange set_file(std::int64_t id, std::vector<std::string> blobs, bool replace) {
    SignIndexChange c;
    c.kind = Kind::SetFile;
    c.file = id;
    c.vectors = std::move(blobs);
    c.replace = replace;
    return c;
  }
  bool operator==(const SignIndexChange&) const = default;
};
inline const SignIndexChange SignIndexChange::Clear{};

}  // namespace quendral
