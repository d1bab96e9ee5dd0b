// Every reader of archive bytes: tar streams of each compression, the zip
// directory and its members' bytes, 7z start headers, list-of-contents
// guards and members' bytes, mailboxes, seek files and listing cache files.
#include <sys/mman.h>
#include <unistd.h>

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

using namespace quendral;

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

  const int fd = ::memfd_create("archive", 0);
  if (fd < 0) return 0;
  if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    for (ArchiveKind kind : {ArchiveKind::Tar, ArchiveKind::TarGz, ArchiveKind::TarBz2, ArchiveKind::TarXz,
                             ArchiveKind::TarZst}) {
      auto stream = open_archive_reader(path, kind, recorder_for(kind));
      if (!stream) continue;
      bool complete = false;
      (void)list_tar_stream(**stream, 10000, complete);
    }
    if (auto members = read_zip_directory(path, 100)) {
      std::uint8_t chunk[4096];
      for (const ZipMember& m : *members)
        if (auto stream = open_zip_member(fd, m))
          for (int reads = 0; reads < 64; ++reads)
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
            for (int i = 0; block && i < 256; ++i) {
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
  }
  ::close(fd);
  return 0;
}
