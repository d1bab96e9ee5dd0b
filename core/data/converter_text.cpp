/*
 * Loads a converter's result file into memory through the descriptor check_conversion_result
 * opened, so the bytes come from the very file that was checked; the text variant repairs UTF-8 on
 * top of that.
 */
#include "core/data/converter_text.h"

#include <unistd.h>

#include <cerrno>

#include "core/base/utf8.h"
#include "core/tools/conversion_result.h"

namespace quendral {

namespace {

constexpr std::uint64_t kConverterTextLimit = 67108864;

}  // namespace

Result<std::string> read_converter_bytes(const std::filesystem::path& path) {
  Result<ConversionResult> checked = check_conversion_result(path);
  if (!checked) return std::move(checked).error();
  if (checked->size > kConverterTextLimit) return Error::message("geo.too_large");
  std::string bytes;
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(checked->file.get(), buffer, sizeof buffer);
    // A signal can interrupt a read before any byte arrives; that is a retry, not an error.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::os(errno);
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
    // Counted again because the file may have grown since its size was taken.
    if (bytes.size() > kConverterTextLimit) return Error::message("geo.too_large");
  }
  return bytes;
}

Result<std::string> read_converter_text(const std::filesystem::path& path) {
  Result<std::string> bytes = read_converter_bytes(path);
  if (!bytes) return bytes;
  return to_valid_utf8(*bytes);
}

}  // namespace quendral
