// Every reader of archive bytes: tar streams of each compression, the zip
// directory and its members' bytes, 7z start headers, list-of-contents
// guards and members' bytes, mailboxes, seek files and listing cache files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <array>

#include "core/archive/archive_listing.h"
#include "core/archive/archive_reader.h"
#include "core/archive/disk_image_facts.h"
#include "core/archive/listing_cache.h"
#include "core/archive/mailbox_member_names.h"
#include "core/archive/seek_file.h"
#include "core/archive/sevenz_listing.h"
#include "core/archive/sevenz_reader.h"
#include "core/zip/zip_directory.h"
#include "core/archive/zip_member_stream.h"
#include "tests/fuzz/memory_file.h"

using namespace quendral;

// Members and blocks are read to 64 KiB, tar listings to 1,000 entries: a
// small input that unpacks to megabytes would otherwise cost each run far
// more than what its reading shows.
constexpr int kReadsPerMember = 16;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  (void)read_zip_directory_bytes(bytes, 1000);
  (void)parse_seek_file(bytes);
  (void)parse_listing_cache(bytes);
  DiskImageFacts facts;
  facts.format = "raw";
  (void)probe_disk_contents(std::span(data, size), facts);
  MboxMessage named;
  named.sender = bytes;
  (void)mailbox_member_name(0, 3, named);

  const MemoryFile file(data, size);
  if (!file.ok()) return 0;
  const int fd = file.fd();
  const std::string& path = file.path();
  // The bzip2 reader looks for its block marks at every bit of a first
  // 256 KiB piece before it checks the stream's "BZh" start: it is given only
  // inputs with that start, where the same scan runs and more follows.
  const bool bzip2_start = bytes.starts_with("BZh");
  for (ArchiveKind kind : {ArchiveKind::Tar, ArchiveKind::TarGz, ArchiveKind::TarBz2, ArchiveKind::TarXz,
                           ArchiveKind::TarZst}) {
    if (kind == ArchiveKind::TarBz2 && !bzip2_start) continue;
    auto stream = open_archive_reader(path, kind, recorder_for(kind));
    if (!stream) continue;
    bool complete = false;
    (void)list_tar_stream(**stream, 1000, complete);
  }
  if (auto members = read_zip_directory(path, 100)) {
    std::uint8_t chunk[4096];
    for (const ZipMember& m : *members)
      if (auto stream = open_zip_member(fd, m))
        for (int reads = 0; reads < kReadsPerMember; ++reads)
          if (auto n = (*stream)->read(chunk); !n || *n == 0) break;
  }
  if (auto volumes = open_split_7z_volumes(path)) {
    (void)sevenz_has_no_members(*volumes);
    // The guard runs before the reader, as the program runs them.
    auto size = sevenz_header_unpack_size(*volumes);
    if (size && *size <= (1u << 20)) {
      // A rewrite reads the blocks the list of contents names.
      if (auto contents = read_7z_contents(*volumes, std::string("pw"))) {
        std::array<std::uint8_t, 4096> data{};
        for (std::size_t b = 0; b < contents->blocks.size() && b < 8; ++b) {
          auto block = open_7z_folder(*volumes, *contents, b, std::string("pw"));
          for (int i = 0; block && i < kReadsPerMember; ++i) {
            auto n = (*block)->read(data);
            if (!n || *n == 0) break;
          }
        }
      }
      (void)read_7z_contents(*volumes, std::string("pw"));
      (void)read_7z_member_bytes(*volumes, std::nullopt, 1u << 20,
                                 [](const SevenzEntry&, std::span<const std::uint8_t>) { return true; });
    }
  }
  (void)disk_image_facts(path);
  if (auto box = split_mbox_messages(path))
    for (std::size_t i = 0; i < (*box)->size() && i < 50; ++i) (void)mailbox_member_name(i, 3, (**box)[i]);
  return 0;
}
