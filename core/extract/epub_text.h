#pragma once
// EPUB books and single HTML or XHTML files as text. A book is read the way
// a reading system finds its content: the container names the package
// document, whose spine lists the chapters; the title and creator come
// first, then each chapter streamed through the HTML converter in the
// encoding its bytes call for. Chapters are never held whole, and the
// decompressed bytes read are budgeted (4 GiB for the indexer, 64 MiB for a
// preview) as is the time (20 s for the indexer, its own time not counted).

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/extract/byte_reader.h"
#include "core/text/encoding_label.h"
#include "core/extract/html_to_text.h"
#include "core/text/stream_decoder.h"
#include "core/extract/text_sink.h"
#include "core/extract/zip_package.h"

namespace quendral {

inline constexpr std::chrono::seconds EPUB_TIME_BUDGET{20};
inline constexpr std::size_t EPUB_LIST_LIMIT = 5000;  // spine entries and manifest items

// Reads the book or page at `path` into `sink`; false when it cannot be
// opened or is no text, or a book lacks its container or package document.
bool extract_epub(const std::string& path, TextSink& sink);

// The first line of the title in a book's package document, trimmed; empty
// when the book or its package document cannot be read or has no title.
std::string epub_title(const std::string& path);

// Member names as they are looked up: "\" as "/", in lower case.
std::string normalize_member_name(std::string_view name);

// Normalized member name -> index in the package's directory (later
// entries with the same name win). Names not in UTF-8 are read in code
// page 437.
using MemberMap = std::unordered_map<std::string, std::size_t>;
MemberMap member_map(const ZipPackage& package);

// The bytes of the member `name`, at most `limit` + 1 of them; none when it
// is missing, cannot be read or declares more than `limit` bytes.
std::optional<std::string> read_zip_member_by_name(ZipPackage& package, const MemberMap& members,
                                                   std::string_view name, std::uint64_t limit);

// The member path of an href of the package document in `folder`.
std::string resolve_href(const std::vector<std::string>& folder, std::string_view href);

struct PackageDocument {
  std::string title;                 // the first line of the title
  std::vector<std::string> chapters;  // hrefs in spine order
};

// Reads the package document, appending its title and creator to `sink`.
PackageDocument parse_package_document(std::string_view text, TextSink& sink);

// The encoding of the member `reader` reads, by the rules of web pages;
// none when it is no text or cannot be read. `budget` loses what was read.
std::optional<Encoding> sniff_member_encoding(ByteReader& reader, std::uint64_t& budget);

// Decoded text of a ZIP member, at most `limit` bytes of it read.
class MemberTextSource final : public HtmlTextSource {
 public:
  MemberTextSource(ByteReader& reader, Encoding encoding, std::uint64_t limit);
  bool fill(std::string& buffer) override;
  std::uint64_t bytes_read() const { return read_; }

 private:
  ByteReader& reader_;
  StreamDecoder decoder_;
  std::uint64_t limit_;
  std::uint64_t read_ = 0;
  bool ended_ = false;
};

// Decoded text of an open file.
class FileTextSource final : public HtmlTextSource {
 public:
  FileTextSource(int fd, Encoding encoding);
  bool fill(std::string& buffer) override;

 private:
  int fd_;
  StreamDecoder decoder_;
  bool ended_ = false;
};

}  // namespace quendral
