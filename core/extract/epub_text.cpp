/*
 * Extracts text from EPUB books and, for any other file name, from a single HTML page.
 * extract_epub opens the zip, follows META-INF/container.xml to the package document, whose title
 * and creator go to the sink first, then streams the chapters in spine order. A page is opened
 * twice, once to settle its encoding and once to be decoded piece by piece through a text source.
 * One byte budget pays for both passes over the chapters, and the sink's cap and deadline can end
 * the book early. Member names match only because the map and the lookups both use
 * normalize_member_name.
 */
#include "core/extract/epub_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "core/base/hex_digit.h"
#include "core/base/owned_fd.h"
#include "core/base/utf8.h"
#include "core/extract/html_encoding.h"
#include "core/extract/html_reference.h"
#include "core/extract/html_tokenizer.h"
#include "core/text/utf8_cut.h"
#include "core/base/xml_reference.h"
#include "core/text/unicode_case.h"
#include "core/text/white_space.h"
#include "core/platform/regular_file.h"

namespace quendral {
namespace {

constexpr std::uint64_t kContainerLimit = 1048576;
constexpr std::uint64_t kPackageLimit = 8388608;
// Taken from the budget for each chapter before its name is looked up, so that a long list of
// missing or repeated chapters also ends: 67108864 / 4096 allows at most 16384 entries in a
// preview.
constexpr std::uint64_t kChapterCharge = 4096;
constexpr std::uint64_t kBudgetWithConsumer = 4294967296ull;
constexpr std::uint64_t kBudgetPreview = 67108864;
constexpr std::size_t kReadSize = 65536;

// One read, repeated when a signal interrupts it; an error counts as the end.
std::size_t read_some(ByteReader& reader, char* buffer, std::size_t size) {
  for (;;) {
    Result<std::size_t> got = reader.read(buffer, size);
    if (got) return *got;
    if (!is_interrupted(got.error())) return 0;
  }
}

std::size_t read_fd(int fd, char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) return static_cast<std::size_t>(n);
    if (errno != EINTR) return 0;
  }
}

// Unlike read_fd, tells a failed read (true) from the end of the file (false with `got` 0).
bool read_fd_failed(int fd, char* buffer, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = ::read(fd, buffer, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return false;
    }
    if (errno != EINTR) return true;
  }
}

// Fills `out` with up to `want` bytes from `read`, piece by piece.
template <class Read>
void read_up_to(std::string& out, std::size_t want, Read read) {
  out.resize(want);
  std::size_t got = 0;
  while (got < want) {
    const std::size_t n = read(out.data() + got, want - got);
    if (n == 0) break;
    got += n;
  }
  out.resize(got);
}

bool is_epub_name(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot in front is part of the name: ".epub" is not a book, "shelf/A.EPUB" is.
  if (dot == std::string_view::npos || dot == 0) return false;
  return ascii_iequal(name.substr(dot + 1), "epub");
}

void push_within_sink_cap(TextSink& sink, std::string_view text) {
  const std::size_t limit = html_sink_limit(sink);
  // The test comes before the subtraction because a sink already past its limit would wrap the
  // unsigned result into a huge room.
  const std::size_t room = sink.text.size() >= limit ? 0 : limit - sink.text.size();
  if (text.size() > room) text = text.substr(0, utf8_cut(text, room));
  if (!text.empty()) text_sink_push(sink, text);
}

std::string decoded_attribute(std::string_view attributes, std::string_view name) {
  const std::optional<std::string_view> raw = scan_tag_attributes(attributes, attributes.size(), 0, name).value;
  std::string out;
  if (raw) push_within_text_cap(out, *raw);
  return out;
}

// decoded_attribute gives an empty string both for a missing and for an empty attribute; this
// tells the two apart.
bool has_attribute(std::string_view attributes, std::string_view name) {
  return scan_tag_attributes(attributes, attributes.size(), 0, name).value.has_value();
}

bool book_sink_full(const TextSink& sink) { return sink.text.size() > sink.cap; }

// Reads an HTML page: its encoding from a first pass over the file, then
// the page streamed.
bool extract_html_file(const std::string& path, TextSink& sink) {
  std::optional<Encoding> encoding;
  {
    OwnedFd fd = open_regular_fd(path);
    if (!fd.is_open()) return false;
    std::string head;
    head.resize(HTML_HEAD_SIZE);
    std::size_t got = 0;
    // One read may return less than asked, so the head is gathered until it is full or the file
    // ends. A read error here fails the whole page, while a later one counts as the end of the
    // file.
    while (got < head.size()) {
      std::size_t n = 0;
      if (read_fd_failed(fd.get(), head.data() + got, head.size() - got, n)) return false;
      if (n == 0) break;
      got += n;
    }
    head.resize(got);
    const HtmlEncodingStart start = html_encoding_start(head);
    if (start.state == HtmlEncodingStart::State::NotText) return false;
    bool valid = false;
    if (start.state == HtmlEncodingStart::State::NeedsUtf8Check) {
      Utf8Check check;
      check.feed(head);
      std::string piece;
      for (;;) {
        read_up_to(piece, kReadSize, [&](char* b, std::size_t n) { return read_fd(fd.get(), b, n); });
        if (piece.empty()) break;
        check.feed(piece);
        if (!check.valid() && piece.size() == kReadSize) {
          // Once invalid, the rest cannot make it valid again.
          break;
        }
      }
      valid = check.valid();
    }
    encoding = html_encoding_finish(start, valid, head);
  }
  // The first pass moved the descriptor's position, so the file is opened again to stream from its
  // start.
  OwnedFd fd = open_regular_fd(path);
  if (!fd.is_open()) return false;
  FileTextSource source(fd.get(), *encoding);
  stream_html_to_sink(source, sink, true);
  return true;
}

}  // namespace

// Zip names and the references in a book may differ in slashes and letter case; "OEBPS\Ch1.XHTML"
// and "oebps/ch1.xhtml" both become the latter.
std::string normalize_member_name(std::string_view name) {
  std::string slashes(name);
  for (char& c : slashes)
    if (c == '\\') c = '/';
  return lower_case(slashes);
}

MemberMap member_map(const ZipPackage& package) {
  MemberMap map;
  const Encoding cp437{"IBM437", EncodingKind::Icu, "ibm-437"};
  const std::vector<ZipEntry>& entries = package.entries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& stored = entries[i].name;
    // A stored name that is not valid UTF-8 is read as code page 437, the traditional zip
    // encoding, so that it can still be matched.
    const std::string name = is_valid_utf8(stored) ? stored : decode_bytes(cp437, stored, false);
    // Of two members whose names become equal, the later one wins.
    map[normalize_member_name(name)] = i;
  }
  return map;
}

std::optional<std::string> read_zip_member_by_name(ZipPackage& package, const MemberMap& members,
                                                   std::string_view name, std::uint64_t limit) {
  const auto it = members.find(normalize_member_name(name));
  if (it == members.end()) return std::nullopt;
  // The declared size is tested before the member is opened, so one declared too large costs no
  // inflating.
  if (package.entries()[it->second].size > limit) return std::nullopt;
  Result<std::unique_ptr<ByteReader>> reader = package.open_member(it->second);
  if (!reader) return std::nullopt;
  std::string out;
  const std::uint64_t most = limit + 1;
  std::size_t got = 0;
  for (;;) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, most - got));
    if (want == 0) break;
    out.resize(got + want);
    Result<std::size_t> n = (*reader)->read(out.data() + got, want);
    if (!n) {
      // `got` has not moved, so the same piece is asked for again; any other error drops what was
      // read rather than return part of a file.
      if (is_interrupted(n.error())) continue;
      return std::nullopt;
    }
    if (*n == 0) break;
    got += *n;
  }
  out.resize(got);
  return out;
}

// Makes a member name from a reference relative to the package document's folder. With folder
// {"OEBPS"}, "../text/a%20b.xhtml#p2" loses its fragment, pops "OEBPS" at ".." and gives "text/a
// b.xhtml"; a leading slash starts from the root of the zip instead.
std::string resolve_href(const std::vector<std::string>& folder, std::string_view href) {
  href = href.substr(0, href.find('#'));
  std::vector<std::string> segments;
  if (!href.starts_with("/")) segments = folder;
  std::size_t at = 0;
  while (at <= href.size()) {
    const std::size_t slash = href.find('/', at);
    const std::string_view segment = href.substr(at, slash == std::string_view::npos ? std::string_view::npos : slash - at);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.emplace_back(segment);
    }
    if (slash == std::string_view::npos) break;
    at = slash + 1;
  }
  std::string joined;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i) joined.push_back('/');
    joined += segments[i];
  }
  std::string bytes;
  // Decoding comes after the split, so a coded slash or dot takes no part in splitting or in the
  // ".." step. A percent sign without two hexadecimal digits after it is kept as it stands.
  for (std::size_t i = 0; i < joined.size(); ++i) {
    if (joined[i] == '%' && i + 2 < joined.size() && hex_digit_value(joined[i + 1]) >= 0 &&
        hex_digit_value(joined[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_digit_value(joined[i + 1]) * 16 + hex_digit_value(joined[i + 2])));
      i += 2;
    } else {
      bytes.push_back(joined[i]);
    }
  }
  return is_valid_utf8(bytes) ? bytes : to_valid_utf8(bytes);
}

// Gathers the package document in one pass: `item` fills the manifest from id to href, `itemref`
// lists ids in the spine, and `collecting` points at the string that text belongs to, null outside
// a title or creator. Joining waits until the pass has ended, so the order of manifest and spine
// in the document does not matter. The sink is offered title and creator even when no chapter is
// found.
PackageDocument parse_package_document(std::string_view text, TextSink& sink) {
  std::string title, creator;
  std::string* collecting = nullptr;
  std::vector<std::string> spine;
  std::unordered_map<std::string, std::string> manifest;
  HtmlTokenizer t{text};
  bool reading = true;
  while (reading) {
    const HtmlToken tok = next_html_token(t);
    switch (tok.kind) {
      case HtmlTokenKind::End:
        reading = false;
        break;
      case HtmlTokenKind::Text:
        if (collecting) push_within_text_cap(*collecting, tok.text);
        break;
      case HtmlTokenKind::CData:
        if (collecting) append_within(*collecting, tok.text, HTML_SINK_LIMIT);
        break;
      case HtmlTokenKind::EndTag:
        // Whatever element closes ends the collecting, and the newline keeps several titles or
        // creators on lines of their own.
        if (collecting) {
          collecting->push_back('\n');
          collecting = nullptr;
        }
        break;
      case HtmlTokenKind::StartTag: {
        const std::string_view local = local_name(tok.name);
        if (local == "itemref") {
          if (spine.size() >= EPUB_LIST_LIMIT) {
            reading = false;
            break;
          }
          if (has_attribute(tok.attributes, "idref")) spine.push_back(decoded_attribute(tok.attributes, "idref"));
        } else if (local == "item") {
          if (manifest.size() >= EPUB_LIST_LIMIT) {
            reading = false;
            break;
          }
          const std::string media = decoded_attribute(tok.attributes, "media-type");
          // An item without a media type is kept, as nothing rules it out; a stated one must
          // contain "html" or "xml", so "image/png" is passed over and "application/xhtml+xml" is
          // not.
          if (!media.empty() && media.find("html") == std::string::npos && media.find("xml") == std::string::npos)
            break;
          if (!has_attribute(tok.attributes, "id") || !has_attribute(tok.attributes, "href")) break;
          manifest[decoded_attribute(tok.attributes, "id")] = decoded_attribute(tok.attributes, "href");
        } else if (local == "title" && !tok.self_closing) {
          collecting = &title;
        } else if (local == "creator" && !tok.self_closing) {
          collecting = &creator;
        } else {
          collecting = nullptr;
        }
        break;
      }
    }
  }
  push_within_sink_cap(sink, title);
  push_within_sink_cap(sink, creator);
  PackageDocument out;
  for (const std::string& idref : spine) {
    auto it = manifest.find(idref);
    if (it == manifest.end()) continue;
    // The href is moved out and its entry erased, so an id repeated in the spine gives its chapter
    // once.
    out.chapters.push_back(std::move(it->second));
    manifest.erase(it);
  }
  // Only the first line serves as the book's title: "One\nTwo\n" gives "One".
  std::string_view first = title;
  first = first.substr(0, first.find('\n'));
  if (first.ends_with('\r')) first.remove_suffix(1);
  out.title = std::string(trim_white_space(first));
  return out;
}

std::optional<Encoding> sniff_member_encoding(ByteReader& reader, std::uint64_t& budget) {
  std::string head;
  // Each byte read for the encoding lowers the caller's budget, and at 0 the member looks ended,
  // so a chapter may be judged by its first part.
  auto limited_read = [&](char* b, std::size_t n) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(n, budget));
    if (want == 0) return std::size_t{0};
    const std::size_t got = read_some(reader, b, want);
    budget -= got;
    return got;
  };
  read_up_to(head, HTML_HEAD_SIZE, limited_read);
  const HtmlEncodingStart start = html_encoding_start(head);
  if (start.state == HtmlEncodingStart::State::NotText) return std::nullopt;
  bool valid = false;
  if (start.state == HtmlEncodingStart::State::NeedsUtf8Check) {
    Utf8Check check;
    check.feed(head);
    std::string piece;
    for (;;) {
      read_up_to(piece, kReadSize, limited_read);
      if (piece.empty()) break;
      check.feed(piece);
      if (!check.valid() && piece.size() == kReadSize) break;
    }
    valid = check.valid();
  }
  return html_encoding_finish(start, valid, head);
}

MemberTextSource::MemberTextSource(ByteReader& reader, Encoding encoding, std::uint64_t limit)
    : reader_(reader), decoder_(encoding, true), limit_(limit) {}

bool MemberTextSource::fill(std::string& buffer) {
  if (ended_) return false;
  char bytes[kReadSize];
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kReadSize, limit_ - read_));
  const std::size_t got = want == 0 ? 0 : read_some(reader_, bytes, want);
  read_ += got;
  if (got == 0) ended_ = true;
  // Runs on the last, empty read too, so that the decoder is told the input has ended; reaching
  // the limit counts as that end.
  decoder_.decode(std::string_view(bytes, got), ended_, buffer);
  return !ended_;
}

FileTextSource::FileTextSource(int fd, Encoding encoding) : fd_(fd), decoder_(encoding, true) {}

bool FileTextSource::fill(std::string& buffer) {
  if (ended_) return false;
  char bytes[kReadSize];
  const std::size_t got = read_fd(fd_, bytes, kReadSize);
  if (got == 0) ended_ = true;
  decoder_.decode(std::string_view(bytes, got), ended_, buffer);
  return !ended_;
}

namespace {

// A book opened as far as its package document: the container names it, and
// reading it appends the title and creator to the sink.
struct OpenedBook {
  std::unique_ptr<ZipPackage> package;
  MemberMap members;
  std::vector<std::string> folder;  // the package document's folder
  PackageDocument document;
};

std::optional<OpenedBook> open_book_package(const std::string& path, TextSink& sink) {
  OpenedBook book;
  book.package = open_zip_capped(path, UINT64_MAX);
  if (!book.package) return std::nullopt;
  ZipPackage* package = book.package.get();
  book.members = member_map(*package);
  const MemberMap& members = book.members;
  const std::optional<std::string> container_bytes =
      read_zip_member_by_name(*package, members, "META-INF/container.xml", kContainerLimit);
  if (!container_bytes) return std::nullopt;
  const std::optional<HtmlText> container = read_html_text(*container_bytes);
  if (!container) return std::nullopt;
  std::optional<std::string> package_path;
  HtmlTokenizer t{container->text()};
  // The first rootfile with a full-path names the package document; later ones are not looked at.
  for (HtmlToken tok = next_html_token(t); tok.kind != HtmlTokenKind::End; tok = next_html_token(t)) {
    if (tok.kind != HtmlTokenKind::StartTag || local_name(tok.name) != "rootfile") continue;
    if (!has_attribute(tok.attributes, "full-path")) continue;
    package_path = decoded_attribute(tok.attributes, "full-path");
    break;
  }
  if (!package_path) return std::nullopt;
  std::vector<std::string>& folder = book.folder;
  const std::size_t last_slash = package_path->rfind('/');
  // "a/b/book.opf" gives the folder {"a", "b"}; a name without a slash leaves it empty, the root
  // of the zip.
  if (last_slash != std::string::npos) {
    std::string_view rest = std::string_view(*package_path).substr(0, last_slash);
    for (;;) {
      const std::size_t slash = rest.find('/');
      folder.emplace_back(rest.substr(0, slash));
      if (slash == std::string_view::npos) break;
      rest.remove_prefix(slash + 1);
    }
  }
  const std::optional<std::string> package_bytes = read_zip_member_by_name(*package, members, *package_path, kPackageLimit);
  if (!package_bytes) return std::nullopt;
  const std::optional<HtmlText> package_text = read_html_text(*package_bytes);
  if (!package_text) return std::nullopt;
  book.document = parse_package_document(package_text->text(), sink);
  return book;
}

}  // namespace

std::string epub_title(const std::string& path) {
  TextSink scratch;
  const std::optional<OpenedBook> book = open_book_package(path, scratch);
  if (!book) return {};
  return std::string(trim_white_space(book->document.title));
}

bool extract_epub(const std::string& path, TextSink& sink) {
  // A sink with a consumer gets the large budget and a deadline; one without gets the small
  // budget, and no deadline is set here.
  const bool indexing = static_cast<bool>(sink.consumer);
  if (indexing) sink.deadline = std::chrono::steady_clock::now() + EPUB_TIME_BUDGET;
  std::uint64_t budget = indexing ? kBudgetWithConsumer : kBudgetPreview;
  if (!is_epub_name(path)) return extract_html_file(path, sink);

  std::optional<OpenedBook> book = open_book_package(path, sink);
  if (!book) return false;
  ZipPackage* package = book->package.get();
  const MemberMap& members = book->members;
  const std::vector<std::string>& folder = book->folder;
  const PackageDocument& document = book->document;

  std::unordered_set<std::string> read_already;
  for (const std::string& href : document.chapters) {
    if (book_sink_full(sink)) break;
    if (budget < kChapterCharge) {
      sink.cut = true;
      break;
    }
    budget -= kChapterCharge;
    const std::string member = resolve_href(folder, href);
    // Two manifest ids may lead to one file, which parse_package_document does not check; the
    // normalised name lets it through once.
    if (!read_already.insert(normalize_member_name(member)).second) continue;
    const auto it = members.find(normalize_member_name(member));
    if (it == members.end()) continue;
    if (package->entries()[it->second].size > budget) {
      sink.cut = true;  // a chapter beyond the bytes a book may cost
      // Skips rather than stops, because a smaller chapter further on may still fit.
      continue;
    }
    Result<std::unique_ptr<ByteReader>> sniffing = package->open_member(it->second);
    if (!sniffing) continue;
    const std::optional<Encoding> encoding = sniff_member_encoding(**sniffing, budget);
    // Sniffing has used up bytes of this reader, so it is released and the member opened anew to
    // be streamed from its first byte.
    sniffing->reset();
    if (!encoding) continue;
    Result<std::unique_ptr<ByteReader>> reader = package->open_member(it->second);
    if (!reader) continue;
    MemberTextSource source(**reader, *encoding, budget);
    stream_html_to_sink(source, sink, false);
    if (book_sink_full(sink)) break;
    text_sink_push(sink, "\n");
    if (sink.deadline && text_sink_past_deadline(sink)) sink.over_time = true;
    // The minimum keeps the unsigned budget from wrapping below 0. The sniffed bytes were already
    // taken off, so a chapter that needed the full UTF-8 check costs about twice its size.
    budget -= std::min(budget, source.bytes_read());
    if (sink.over_time) break;
  }
  return true;
}

}  // namespace quendral
