#pragma once
// Where a container image's members are read from: the folder of an OCI
// image layout, or an image archive (an uncompressed tar written by a
// container tool) indexed once by its headers. Members open afresh for every
// read, so one source serves any number of threads.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "core/archive/byte_stream.h"

namespace quendral {

// The most entries the index walk looks at, and the largest JSON document
// of an image.
inline constexpr std::size_t kImageArchiveEntries = 4096;
inline constexpr std::uint64_t kImageJsonLimit = 4u << 20;

struct ImageMemberAt {
  std::uint64_t offset = 0;  // of the member's data, from the start of the file
  std::uint64_t size = 0;
};

using ImageArchiveIndex = std::map<std::string, ImageMemberAt>;

struct ImageSource {
  enum class Kind { Folder, Archive };
  Kind kind = Kind::Folder;
  std::filesystem::path path;  // the layout's folder, or the archive file
  ImageArchiveIndex index;     // archive kind only
};

// The archive indexed, with which of its two marker members it holds.
struct IndexedImageArchive {
  ImageSource source;
  bool has_manifest = false;    // "manifest.json": a docker image archive
  bool has_oci_layout = false;  // "oci-layout"
};

// Fails only when the file cannot be opened; none when it is no image
// archive (not a plain tar, a damaged one, or neither marker member).
Result<std::optional<IndexedImageArchive>> index_image_archive(const std::filesystem::path& path);
// The index of an archive's tar bytes held in memory (the fuzz target's road).
std::optional<IndexedImageArchive> index_image_tar(ByteStream& stream, std::uint64_t total);

Result<std::unique_ptr<ByteStream>> open_image_member(const ImageSource& source, const std::string& name);
std::optional<std::uint64_t> image_member_size(const ImageSource& source, const std::string& name);
// At most 4 MiB, parsed.
Result<nlohmann::json> read_image_json(const ImageSource& source, const std::string& name);

// "This container image cannot be read: {why}".
Error image_broken(Message why);
Error image_member_missing(const std::string& name);

}  // namespace quendral
