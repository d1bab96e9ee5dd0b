/*
 * Decides whether a file is a bill and reads documents whole. Recognition goes from cheap to
 * costly: the name, then the suffix, and only then the first bytes of the file. Reading enforces
 * the size limit both before and after, and returns the text as valid UTF-8.
 */
#include "core/bom/document_file.h"

#include <cerrno>
#include <algorithm>
#include <cstring>

#include <unistd.h>

#include "core/base/utf8.h"
#include "core/platform/regular_file.h"
#include "core/text/unicode_case.h"

namespace quendral::bom {
namespace {

constexpr std::string_view kBomSuffixes[] = {".json", ".xml"};
// The published XML namespace of CycloneDX bills, without its version.
constexpr std::string_view kCycloneDxNamespace = "http://cyclonedx.org/schema/bom/";

bool ends_with_text(std::string_view text, std::string_view end) { return text.ends_with(end); }

// Names that are no file name give an empty string, which no suffix matches.
std::string lower_file_name(const std::filesystem::path& path) {
  const std::filesystem::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return lower_case(to_valid_utf8(name.native()));
}

// Reads to the end, but never more than one byte past the limit; the
// buffer is sized once from the size the file reported.
bool read_whole(int fd, std::string& out, std::size_t reported) {
  constexpr std::size_t kCeiling = kMaxDocumentBytes + 1;
  // One byte more than reported leaves room for the read that finds the end: a 100-byte file fills
  // 100 of 101 bytes, and the next read returns 0 without growing the buffer.
  out.resize(std::min(reported + 1, kCeiling));
  std::size_t got = 0;
  while (got < kCeiling) {
    // Reached when the file holds more than it reported. The buffer has at least one byte, so
    // doubling always enlarges it.
    if (got == out.size()) out.resize(std::min(out.size() * 2, kCeiling));
    const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
    if (n < 0) {
      // A signal interrupted the call before it read anything, so it is tried again.
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  out.resize(got);
  return true;
}

}  // namespace

bool recognise_document(const std::filesystem::path& path, std::span<const std::string_view> suffixes,
                        const std::function<bool(std::string_view)>& name_test,
                        const std::function<bool(std::string_view)>& content_test) {
  const std::string name = lower_file_name(path);
  // A fitting name is enough by itself; the file is not opened, so its content may still prove to
  // be no bill.
  if (name_test(name)) return true;
  bool suffixed = false;
  for (std::string_view suffix : suffixes)
    if (ends_with_text(name, suffix)) {
      suffixed = true;
      break;
    }
  if (!suffixed) return false;
  std::optional<RegularFile> file = open_regular_file(path.native());
  if (!file || file->size() > kMaxDocumentBytes) return false;
  std::string head(kSniffBytes, '\0');
  // A file shorter than the window must not be tested with trailing zero bytes.
  head.resize(read_file_at(*file, 0, head.data(), head.size()));
  return content_test(head);
}

bool is_bom_name(std::string_view name) {
  const std::string lower = lower_case(name);
  return lower.ends_with(".cdx.json") || lower.ends_with(".cdx.xml") || lower.ends_with(".cbom.json") ||
         lower == "bom.json" || lower == "bom.xml";
}

bool looks_like_bom(std::string_view bytes) {
  const std::string_view window = bytes.substr(0, kSniffBytes);
  // 11 and, below, 32 are the lengths of the quoted bomFormat and of the namespace; a shorter
  // window cannot hold them. The two JSON words may stand anywhere in the window, in either order.
  if (window.size() < 11) return false;
  if (window.find("\"bomFormat\"") != std::string_view::npos && window.find("\"CycloneDX\"") != std::string_view::npos)
    return true;
  return window.size() >= 32 && window.find(kCycloneDxNamespace) != std::string_view::npos;
}

bool is_bom_file(const std::filesystem::path& path) {
  return recognise_document(path, kBomSuffixes, is_bom_name, looks_like_bom);
}

std::variant<std::string, DocumentReadError> read_document_file(const std::filesystem::path& path) {
  Result<RegularFile> file = open_regular(path.native());
  if (!file) return DocumentReadError{DocumentReadError::Kind::Io, file.error(), 0};
  if (file->size() > kMaxDocumentBytes)
    return DocumentReadError{DocumentReadError::Kind::TooLarge, Error::io(IoKind::Other), file->size()};
  std::string bytes;
  if (!read_whole(file->fd(), bytes, static_cast<std::size_t>(file->size())))
    return DocumentReadError{DocumentReadError::Kind::Io, Error::os(errno, path.native()), 0};
  // The file may have grown since its size was taken. read_whole stops one byte past the limit,
  // which is enough to tell, so the size given here is not the file's full size.
  if (bytes.size() > kMaxDocumentBytes)
    return DocumentReadError{DocumentReadError::Kind::TooLarge, Error::io(IoKind::Other), bytes.size()};
  if (first_invalid_utf8(bytes) == std::string::npos) return bytes;
  return to_valid_utf8(bytes);
}

}  // namespace quendral::bom
