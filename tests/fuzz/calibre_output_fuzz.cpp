// Fuzzes what comes back from calibre: the tar stream of its container (the
// first byte 0) and ebook-meta's listing (any other first byte). Only the
// five result names ever appear in the output folder, each a regular file
// within its limit; the listing's fields stay within 500 characters, on one
// line, and valid UTF-8.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/base/utf8.h"
#include "core/tools/calibre_output.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

namespace fs = std::filesystem;

void check_field(const std::string& field) {
  if (!quendral::is_valid_utf8(field) || field.find('\n') != std::string::npos) std::abort();
  if (quendral::to_code_points(field).size() > 500) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] != 0) {
    const CalibreMeta meta = parse_calibre_meta(rest);
    check_field(meta.title);
    check_field(meta.author);
    return 0;
  }
  const fs::path& out = fuzz_folder("calibre-output-fuzz");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(out, ec)) fs::remove_all(entry.path(), ec);
  std::size_t at = 0;
  (void)unpack_calibre_stream(
      [&](char* into, std::size_t n) -> long {
        const std::size_t k = std::min(n, rest.size() - at);
        std::copy_n(rest.data() + at, k, into);
        at += k;
        return static_cast<long>(k);
      },
      out);
  if (at != rest.size()) std::abort();  // the stream is always read to its end
  for (const auto& entry : fs::directory_iterator(out, ec)) {
    const std::string name = entry.path().filename().string();
    const std::optional<std::uint64_t> limit = calibre_output_limit(name);
    struct stat st {};
    if (!limit || ::lstat(entry.path().c_str(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
    if (static_cast<std::uint64_t>(st.st_size) > *limit) std::abort();
  }
  return 0;
}
