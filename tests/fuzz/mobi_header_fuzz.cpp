// Fuzzes the looks at an e-book's first bytes made before calibre starts:
// the Palm database's type, the kind of a .pdb and a .mobi file of those
// bytes, and the DRM check, which must agree with the header's own fields.

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/tools/ebook_kind.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool palm_book = palm_header_is_book(bytes);
  const std::optional<std::uint64_t> field_at = mobi_encryption_offset(bytes);
  if (field_at && (!palm_book || *field_at < 12)) std::abort();

  const fs::path pdb = fuzz_folder("mobi-header-fuzz") / "book.pdb";
  const fs::path mobi = fuzz_folder("mobi-header-fuzz") / "book.MOBI";
  write_file(pdb, bytes);
  write_file(mobi, bytes);
  if (ebook_kind_of(pdb).has_value() != palm_book) std::abort();
  if (ebook_kind_of(mobi) != std::optional<std::string>("mobi")) std::abort();

  const bool locked = ebook_locked_with_drm(mobi);
  bool expected = false;
  if (field_at && *field_at + 2 <= bytes.size())
    expected = bytes[*field_at] != '\0' || bytes[*field_at + 1] != '\0';
  if (locked != expected) std::abort();
  return 0;
}
