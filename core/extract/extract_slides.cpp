/*
 * Turns a presentation package into text by reading its parts one after another into a sink. A
 * package with a root "content.xml" is read as OpenDocument; otherwise the slides are sorted by
 * number and each is followed down its relationships to a fixed depth. One budget variable is
 * passed by reference through the whole descent, and each part read lowers it. The bool that the
 * part and slide readers return means "may go on", not success, so a missing part does not by
 * itself stop the document.
 */
#include "core/extract/extract_slides.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "core/extract/collect_xml_text.h"

namespace quendral {
namespace {

constexpr std::uint64_t kPartMinCharge = 64;
// A slide's relationships are read whole through at most this much:
// 1,024 relationships never need more.
constexpr std::uint64_t kRelationshipsLimit = 16777216;

// The breaks and skips are element names handed to collect_xml_text, one pair of lists for each
// kind of part.
constexpr std::string_view kChartBreaks[] = {"p", "br", "v", "pt"};
// In a chart, "f" holds cell references and "numCache" the cached numbers behind the plot.
constexpr std::string_view kChartSkips[] = {"f", "formatCode", "numCache", "numDim"};
constexpr std::string_view kSlideBreaks[] = {"p", "br", "cm", "fld", "num", "den", "e", "sub", "sup", "deg", "lim", "fName"};
// "Fallback" holds a second form of content that stands beside it, so reading both could give the
// same text twice.
constexpr std::string_view kSlideSkips[] = {"timing", "Fallback", "tableStyleId", "from", "to"};
constexpr std::string_view kOpenDocumentBreaks[] = {
    "p",    "h",          "line-break",       "tab",         "s",           "title",          "desc",
    "creator", "creator-initials", "sender-initials", "date", "header-decl", "footer-decl", "date-time-decl",
    "mi",   "mn",         "mo",               "mtext"};
// Embedded Base64 data and formatting, neither of which is text a reader of the slides sees.
constexpr std::string_view kOpenDocumentSkips[] = {"binary-data", "automatic-styles"};

// The kinds of parts a slide's relationships lead to, in reading order.
constexpr std::string_view SLIDE_RELATED_KINDS[] = {"diagrams/data", "charts/chart", "notesSlides/", "comments/",
                                                    "drawings/drawing"};

// Stops at 0, since an unsigned subtraction below it would wrap to a huge budget. A part of 10
// bytes costs 64; with only 50 left, the budget becomes 0.
void charge(std::uint64_t& budget, std::uint64_t read) {
  const std::uint64_t cost = std::max(read, kPartMinCharge);
  budget -= std::min(budget, cost);
}

// Readers get one byte more than the budget so that a part that does not fit shows by its count.
// The largest value is kept, as adding 1 would wrap to 0.
std::uint64_t plus_one(std::uint64_t v) { return v == std::numeric_limits<std::uint64_t>::max() ? v : v + 1; }

bool may_go_on(const TextSink& sink, std::uint64_t budget) {
  return budget > 0 && sink.text.size() <= sink.cap;
}

// The number of a slide: all digits of its file name, read as one number;
// 0 without digits or when they do not fit.
std::uint64_t slide_number(std::string_view name) {
  // The caller must have checked the prefix (11 characters) and the suffix (4): removing more than
  // the view holds is undefined.
  name.remove_prefix(std::string_view("ppt/slides/").size());
  name.remove_suffix(std::string_view(".xml").size());
  std::uint64_t number = 0;
  bool any = false;
  for (char c : name) {
    if (c < '0' || c > '9') continue;
    any = true;
    const unsigned d = static_cast<unsigned>(c - '0');
    // Tested before multiplying, so that the next line cannot overflow. "slide12.xml" gives 1,
    // then 1 * 10 + 2 = 12.
    if (number > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return 0;
    number = number * 10 + d;
  }
  return any ? number : 0;
}

// A member read whole through `limit` bytes, with the reader's counters.
struct WholeMember {
  std::string bytes;
  std::uint64_t total_read = 0;
  bool usable = false;  // text, no NUL, not failed
};

WholeMember read_whole(ByteReader& member, std::uint64_t limit) {
  LimitedReader reader(member, limit);
  WholeMember whole;
  for (;;) {
    Result<std::string_view> text = reader.fill();
    if (!text || text->empty()) break;
    whole.bytes.append(*text);
    reader.consume(text->size());
  }
  limited_reader_drain(reader);
  whole.total_read = reader.total_read;
  whole.usable = !reader.failed && !reader.invalid && !reader.has_nul;
  return whole;
}

}  // namespace

std::string strip_slide_placeholders(std::string_view text) {
  std::string out(text);
  for (std::string_view placeholder : {std::string_view("<number>"), std::string_view("<count>"),
                                       std::string_view("<slide-name>")}) {
    std::size_t at = 0;
    while ((at = out.find(placeholder, at)) != std::string::npos) out.erase(at, placeholder.size());
  }
  return out;
}

bool read_package_part_text(TextSink& sink, ZipPackage& package, std::string_view part, std::uint64_t& budget) {
  std::span<const std::string_view> breaks = kOpenDocumentBreaks;
  std::span<const std::string_view> skips = kOpenDocumentSkips;
  // Chart parts also begin with "ppt/", so this test has to come before the general one.
  if (part.starts_with("ppt/charts/")) {
    breaks = kChartBreaks;
    skips = kChartSkips;
  } else if (part.starts_with("ppt/")) {
    breaks = kSlideBreaks;
    skips = kSlideSkips;
  }
  const std::optional<std::size_t> index = package.find(part);
  if (!index) return may_go_on(sink, budget);
  Result<std::unique_ptr<ByteReader>> member = package.open_member(*index, plus_one(budget));
  if (!member) return may_go_on(sink, budget);

  // charge lowers the budget, and the check for an overrun below needs the value from before.
  const std::uint64_t before = budget;
  LimitedReader reader(**member, plus_one(budget));
  if (sink.consumer) {
    collect_xml_text(reader, breaks, skips, sink);
    limited_reader_drain(reader);
    charge(budget, reader.total_read);
    text_sink_push(sink, "\n");
  } else {
    // Collected apart, so that a part found unusable adds nothing.
    TextSink own;
    collect_xml_text(reader, breaks, skips, own);
    limited_reader_drain(reader);
    charge(budget, reader.total_read);
    // With a budget of 100 the reader's limit is 101; a total above 100 means the part did not
    // fit, and its text is dropped whole although it was charged.
    if (reader.total_read <= before && !reader.failed && !reader.invalid && !reader.has_nul) {
      text_sink_push_capped(sink, own.text);
      text_sink_push(sink, "\n");
    }
  }
  return may_go_on(sink, budget);
}

bool read_slide_with_related(TextSink& sink, ZipPackage& package, std::string_view part, std::uint64_t& budget,
                             int depth) {
  const bool go_on = read_package_part_text(sink, package, part, budget);
  const std::size_t slash = part.rfind('/');
  // At depth 0 a part gives only its own text, which also ends relationships that point back at
  // each other.
  if (!go_on || depth == 0 || slash == std::string_view::npos) return go_on;
  // "ppt/slides/slide1.xml" gives "ppt/slides/_rels/slide1.xml.rels".
  const std::string rels =
      std::string(part.substr(0, slash)) + "/_rels/" + std::string(part.substr(slash + 1)) + ".rels";
  const std::optional<std::size_t> index = package.find(rels);
  if (!index) return true;
  // The budget is above 0 here, because go_on was true, and the ceiling keeps allowed + 1 from
  // wrapping.
  const std::uint64_t allowed = std::min(budget, kRelationshipsLimit);
  Result<std::unique_ptr<ByteReader>> member = package.open_member(*index, allowed + 1);
  if (!member) return true;
  const WholeMember whole = read_whole(**member, allowed + 1);
  charge(budget, whole.total_read);
  if (!whole.usable || whole.total_read > allowed) return true;

  // The relationships are not parsed: quoted targets are looked for.
  std::vector<std::string_view> pieces;
  // The pieces are views into whole.bytes, which must stay unchanged until the loops below are
  // done.
  std::string_view text = whole.bytes;
  while (!text.empty()) {
    const std::size_t quote = text.find_first_of("\"'");
    pieces.push_back(text.substr(0, quote));
    if (quote == std::string_view::npos) break;
    text.remove_prefix(quote + 1);
  }
  // Looping over the kinds outside and the pieces inside gives the reading order whatever order
  // the file lists them in. A target named twice is read and charged twice.
  for (std::string_view kind : SLIDE_RELATED_KINDS) {
    for (std::string_view piece : pieces) {
      if (piece.size() < 3) continue;
      // "../charts/chart1.xml" and "/ppt/charts/chart1.xml" both leave "charts/chart1.xml", which
      // gets "ppt/" in front again below.
      std::string_view rest;
      if (piece.starts_with("../")) {
        rest = piece.substr(3);
      } else if (piece.starts_with("/ppt/")) {
        rest = piece.substr(5);
      } else {
        continue;
      }
      if (!rest.starts_with(kind)) continue;
      if (!read_slide_with_related(sink, package, "ppt/" + std::string(rest), budget, depth - 1)) return false;
    }
  }
  return true;
}

bool extract_slides(const std::string& path, std::uint64_t largest_size, std::uint64_t budget, TextSink& sink) {
  const std::unique_ptr<ZipPackage> package = open_zip_capped(path, largest_size);
  if (!package) return false;
  const std::vector<ZipEntry>& entries = package->entries();
  if (package->find("content.xml")) {
    std::vector<std::string> objects;
    // The slash in the suffix keeps the root "content.xml" out of this list, so it is not read
    // twice.
    for (const ZipEntry& entry : entries)
      if (entry.name.ends_with("/content.xml")) objects.push_back(entry.name);
    bool go_on = read_package_part_text(sink, *package, "content.xml", budget);
    for (const std::string& object : objects) {
      if (!go_on) break;
      go_on = read_package_part_text(sink, *package, object, budget);
    }
    return true;
  }
  std::vector<std::pair<std::uint64_t, std::string>> slides;
  for (const ZipEntry& entry : entries) {
    const std::string& name = entry.name;
    if (name.size() >= 15 && name.starts_with("ppt/slides/") && name.ends_with(".xml"))
      slides.emplace_back(slide_number(name), name);
  }
  // Pairs compare by number, then by name: slide2 comes before slide10, which sorting by name
  // alone would reverse, and slides numbered 0 come first.
  std::sort(slides.begin(), slides.end());
  for (const auto& slide : slides)
    if (!read_slide_with_related(sink, *package, slide.second, budget, 2)) break;
  return true;
}

}  // namespace quendral
