#pragma once
// A ZIP package (office document, EPUB book) opened for a document reader
// through a CappedFile, so that reading it costs at most 8 x its size +
// 1 MiB however its directory and headers point into it. Our zip reader
// (core/zip) reads it: the central directory once, when the package is
// opened (as far as it can be read); members are then opened by their place
// in it, without reading the directory again.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/result.h"
#include "core/extract/byte_reader.h"

namespace quendral {

struct ZipEntry {
  std::string name;  // as stored
  std::uint64_t compressed_size = 0;
  std::uint64_t size = 0;  // declared uncompressed size
  bool utf8_name = false;  // general-purpose flag bit 11
  bool encrypted = false;
};

class ZipPackage {
 public:
  struct State;  // the open archive and its file
  ~ZipPackage();
  ZipPackage(const ZipPackage&) = delete;
  ZipPackage& operator=(const ZipPackage&) = delete;

  const std::vector<ZipEntry>& entries() const { return entries_; }
  // The index of the first entry named `name`, or none.
  std::optional<std::size_t> find(std::string_view name) const;
  // The decompressed bytes of entry `index`; one member is read at a time
  // (opening another ends the one before). A CRC that does not match at
  // the member's end fails its last read; an encrypted member is refused.
  // A deflated member of at most kZipWholeMemberMost bytes is read and
  // inflated whole when it is opened (core/zip/zip_member_whole.h), a
  // larger one in pieces as it is read; so is a member larger than `most`,
  // the bytes a reader that stops early (a preview's budget, a look at a
  // member's first bytes) means to read at most.
  Result<std::unique_ptr<ByteReader>> open_member(std::size_t index, std::uint64_t most = UINT64_MAX);
  // What is left of the package's read budget.
  std::uint64_t remaining() const;

 private:
  explicit ZipPackage(std::unique_ptr<State> state);
  friend std::unique_ptr<ZipPackage> open_zip_capped(const std::string& path, std::uint64_t largest_size);
  friend class ZipMemberReaderOfPackage;
  std::unique_ptr<State> state_;
  std::vector<ZipEntry> entries_;
};

// The package at `path`, or none when it cannot be opened, is not a
// regular file, is larger than `largest_size`, or is no readable ZIP
// archive.
std::unique_ptr<ZipPackage> open_zip_capped(const std::string& path, std::uint64_t largest_size);

}  // namespace quendral
