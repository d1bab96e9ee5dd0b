#pragma once
// libarchive, loaded the first time the text index reads the members of an
// archive rather than with the program: it brings a dozen compression and
// XML libraries with it. The panels list and unpack archives through our
// own readers; the index still unpacks zip and 7z members through it.
//
// Include this only where members are read: it brings in libarchive's own
// headers, whose types the function table takes.

#include <archive.h>
#include <archive_entry.h>

#include "core/base/result.h"

namespace quendral {

// Every libarchive function the text index's reading of members calls, in
// one list: the table's members and the names looked up in the library
// come from it alone.
#define QUENDRAL_ARCHIVE_FUNCTIONS(X)   \
  X(archive_error_string)               \
  X(archive_read_new)                   \
  X(archive_read_free)                  \
  X(archive_read_support_filter_gzip)   \
  X(archive_read_support_filter_bzip2)  \
  X(archive_read_support_filter_xz)     \
  X(archive_read_support_filter_zstd)   \
  X(archive_read_support_format_tar)    \
  X(archive_read_support_format_zip)    \
  X(archive_read_support_format_7zip)   \
  X(archive_read_open_fd)               \
  X(archive_read_next_header)           \
  X(archive_read_data_block)            \
  X(archive_read_data_skip)             \
  X(archive_entry_is_encrypted)         \
  X(archive_entry_pathname)             \
  X(archive_entry_filetype)             \
  X(archive_entry_size)

// The library's functions under their own names, typed by its headers:
// `lib.archive_read_new()`.
struct ArchiveLibrary {
#define QUENDRAL_ARCHIVE_MEMBER(name) decltype(&::name) name = nullptr;
  QUENDRAL_ARCHIVE_FUNCTIONS(QUENDRAL_ARCHIVE_MEMBER)
#undef QUENDRAL_ARCHIVE_MEMBER
};

// Owns what one of the library's constructors (`make`) returns and hands it
// to the matching `drop` when it goes: `ArchiveReader reader(lib);` then
// `reader.handle`.
template <class T, auto make, auto drop>
struct ArchiveOwned {
  const ArchiveLibrary& lib;
  T* handle = (lib.*make)();
  explicit ArchiveOwned(const ArchiveLibrary& l) : lib(l) {}
  ArchiveOwned(const ArchiveOwned&) = delete;
  ArchiveOwned& operator=(const ArchiveOwned&) = delete;
  ~ArchiveOwned() { (lib.*drop)(handle); }
};
using ArchiveReader =
    ArchiveOwned<struct archive, &ArchiveLibrary::archive_read_new, &ArchiveLibrary::archive_read_free>;

// The library file the member reading loads.
inline constexpr const char kArchiveLibraryFile[] = "libarchive.so.13";

// The functions of libarchive, loaded from kArchiveLibraryFile on the first
// call from any thread; the library then stays loaded. When it, or one of
// its functions, cannot be found, every call returns the same error
// ("archive_library.unavailable").
Result<const ArchiveLibrary*> archive_library();

// Loads the functions from the library `file` (a name the dynamic loader
// looks up, or a path) without keeping the result; a failed load leaves
// nothing loaded.
Result<ArchiveLibrary> load_archive_library(const char* file);

}  // namespace quendral
