/*
 * Scans the bytes for object headers, then appends a cross-reference section that lists them and a
 * trailer derived from the last one in the file that still parses. The input's bytes stay in front
 * unchanged, so the offsets found by the scan hold in the rebuilt copy. repair_pdf hands that copy
 * to the ordinary loader.
 */
#include "core/pdf/repair_pdf.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "core/pdf/load_pdf_document.h"
#include "core/pdf/pdf_lexer.h"
#include "core/pdf/xref_sections.h"

namespace quendral::pdf {
namespace {

bool is_header_space(char c) { return c != '\0' && is_pdf_space(static_cast<unsigned char>(c)); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Object number -> offset of its header's first digit; the last header of
// a number wins.
std::map<std::uint32_t, std::uint64_t> object_headers(std::string_view bytes) {
  std::map<std::uint32_t, std::uint64_t> offsets;
  // Each "obj" is read backwards: space, generation, space, number. The one inside "endobj" fails
  // at once, as a "d" stands before it and not a space.
  for (std::size_t p = bytes.find("obj"); p != std::string_view::npos; p = bytes.find("obj", p + 3)) {
    std::size_t i = p;
    auto run = [&](auto test) {
      std::size_t n = 0;
      while (i > 0 && test(bytes[i - 1])) {
        --i;
        ++n;
      }
      return n;
    };
    if (run(is_header_space) == 0 || run(is_digit) == 0 || run(is_header_space) == 0) continue;
    const std::size_t end = i;
    const std::size_t digits = run(is_digit);
    // Ten digits are enough for the largest 32-bit number and cannot overflow the 64-bit sum
    // below.
    if (digits == 0 || digits > 10) continue;
    if (i > 0) {
      const char before = bytes[i - 1];
      if (!(before == '\0' || is_header_space(before) || before == ')' || before == '>' || before == ']')) continue;
    }
    std::uint64_t number = 0;
    for (std::size_t k = i; k < end; ++k) number = number * 10 + static_cast<unsigned>(bytes[k] - '0');
    if (number > 0xFFFFFFFFu) continue;
    // The scan runs forwards, so a later header overwrites an earlier one.
    offsets[static_cast<std::uint32_t>(number)] = i;
  }
  return offsets;
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // Goes on after the inserted text, so a replacement is not searched again.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// The trailer dictionary text for the new section.
std::string new_trailer(std::string_view bytes, std::uint32_t size) {
  const std::string size_entry = " /Size " + std::to_string(size) + " ";
  std::size_t next_start = bytes.size();
  for (std::size_t at = bytes.rfind("trailer"); at != std::string_view::npos;
       at = at == 0 ? std::string_view::npos : bytes.rfind("trailer", at - 1)) {
    const std::size_t start = at + 7;
    // The text ends after 64 KiB, at the following trailer or at the end of the file, whichever
    // comes first.
    std::size_t end = std::min({start + 65536, next_start, bytes.size()});
    next_start = at;
    if (end < start) end = start;
    std::string_view text = bytes.substr(start, end - start);
    if (const std::size_t stop = text.find("startxref"); stop != std::string_view::npos) text = text.substr(0, stop);
    std::string copy = replace_all(std::string(text), "/Encrypx", "/Encrypt");
    // Renaming these keys keeps the loader from following links to the old cross-reference data.
    copy = replace_all(std::move(copy), "/Prev", "/Prex");
    copy = replace_all(std::move(copy), "/XRefStm", "/XRefStx");
    std::optional<PdfObject> dict = read_wrapped_dictionary(copy);
    if (!dict || dict->as_dict() == nullptr) continue;
    const std::size_t open = copy.find("<<");
    if (open == std::string::npos) break;
    copy.insert(open + 2, size_entry);
    return copy;
  }
  return "<<" + size_entry + ">>";
}

}  // namespace

std::optional<std::string> rebuild_cross_reference(std::string_view bytes) {
  const std::map<std::uint32_t, std::uint64_t> offsets = object_headers(bytes);
  if (offsets.empty()) return std::nullopt;
  const std::uint32_t size = offsets.rbegin()->first + 1;  // in 32 bits, as the numbers are
  std::string out(bytes);
  out += '\n';
  // Taken after the added line break, so startxref points exactly at "xref".
  const std::size_t xref_offset = out.size();
  out += "xref\n";
  char line[40];
  for (const auto& [number, offset] : offsets) {
    out += std::to_string(number);
    out += " 1\n";
    // Every object is a subsection of its own, with an entry of exactly 20 bytes as the format
    // requires: offset 1234 gives "0000001234 00000 n" plus a space and a line feed.
    std::snprintf(line, sizeof line, "%010llu 00000 n \n", static_cast<unsigned long long>(offset));
    out += line;
  }
  out += "trailer\n";
  out += new_trailer(bytes, size);
  out += "\nstartxref\n";
  out += std::to_string(xref_offset);
  out += "\n%%EOF\n";
  return out;
}

std::optional<PdfDocument> repair_pdf(std::shared_ptr<std::string>& bytes, std::uint64_t cost_budget,
                                      PdfDeadline deadline) {
  std::optional<std::string> rebuilt = rebuild_cross_reference(*bytes);
  if (!rebuilt) return std::nullopt;
  bytes = std::make_shared<std::string>(std::move(*rebuilt));
  return load_pdf_document(bytes, cost_budget, deadline);
}

}  // namespace quendral::pdf
