/*
 * Finds and marks text in page content that is hidden or has an ActualText replacement. Two scans
 * work on the raw bytes without building operations: one looks for signs of hidden text, the other
 * for operators that need rewriting, and both may answer true where a full parse would find
 * nothing. The two rewriters parse the content, copy its operations in order with marker
 * operations put between them, and write it out again. They give nullopt when the content does not
 * parse, and both leave inline images out.
 */
#include "core/pdf/content_rewrite.h"

#include <algorithm>

#include "core/pdf/content_stream.h"
#include "core/pdf/pdf_lexer.h"

namespace quendral::pdf {
namespace {

bool is_text_showing(const std::string& op) { return op == "Tj" || op == "TJ" || op == "'" || op == "\""; }

void append(std::vector<ContentOperation>& out, std::vector<ContentOperation> more) {
  for (ContentOperation& op : more) out.push_back(std::move(op));
}

// After the bytes FE FF the text is read as big-endian pairs, so FE FF 00 41 gives the one unit
// 0041, and an odd last byte is dropped. Without them each byte becomes one unit.
std::u16string actual_text_units(const std::string& bytes) {
  std::u16string units;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFE && static_cast<unsigned char>(bytes[1]) == 0xFF) {
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2)
      units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) << 8 | static_cast<unsigned char>(bytes[i + 1]));
  } else {
    for (const char b : bytes) units += static_cast<char16_t>(static_cast<unsigned char>(b));
  }
  return units;
}

// The ActualText string of a BDC's direct property dictionary.
const std::string* actual_text_of(const ContentOperation& op) {
  // A property list given by name, not as a dictionary in the operand itself, yields null.
  if (op.operands.size() < 2) return nullptr;
  const PdfDict* properties = op.operands[1].as_dict();
  const PdfObject* text = properties != nullptr ? properties->get("ActualText") : nullptr;
  return text != nullptr ? text->as_string() : nullptr;
}

bool is_space_or_end(std::string_view s, std::size_t at) {
  return at >= s.size() || is_pdf_space(static_cast<unsigned char>(s[at]));
}

}  // namespace

// Answers at the first light colour, ink-free colour or hiding render mode, without asking whether
// text follows. Strings and comments are skipped whole, so letters in them are not taken for
// operators.
bool content_may_hide_text(std::string_view s) {
  // A ring of the last four numbers: a fifth overwrites slot 0, while `count` goes on rising.
  double operands[4] = {0, 0, 0, 0};
  std::size_t count = 0;  // numbers seen since the operand list was cleared
  std::size_t p = 0;
  const auto filled = [&] { return std::min<std::size_t>(count, 4); };
  const auto all = [&](auto test) {
    for (std::size_t i = 0; i < filled(); ++i)
      if (!test(operands[i])) return false;
    // No numbers means false, so a pattern chosen by name alone, as in "/P1 scn", is no match.
    return count > 0;
  };
  const auto light = [](double v) { return v >= 0.99; };
  const auto no_ink = [](double v) { return v <= 0.01; };
  while (p < s.size()) {
    const auto c = static_cast<unsigned char>(s[p]);
    if (is_pdf_space(c)) {
      ++p;
    } else if (c == '%') {
      while (p < s.size() && s[p] != '\n' && s[p] != '\r') ++p;
    } else if (c == '(') {
      p = literal_string_end(s, p);
      count = 0;
    } else if (c == '<' && p + 1 < s.size() && s[p + 1] == '<') {
      p += 2;
      count = 0;
    } else if (c == '<') {
      const std::size_t close = s.find('>', p + 1);
      p = close == std::string_view::npos ? s.size() : close + 1;
      count = 0;
    } else if (c == '>' || c == '[' || c == ']' || c == '{' || c == '}' || c == ')') {
      ++p;
      count = 0;
    } else {
      const std::size_t start = p;
      if (c == '/') ++p;
      while (p < s.size() && is_pdf_regular(static_cast<unsigned char>(s[p]))) ++p;
      const std::string_view token = s.substr(start, p - start);
      if (c == '/') {
        count = 0;
        continue;
      }
      Token number;
      if (parse_pdf_number(token, number)) {
        operands[count % 4] = number.kind == TokenKind::Integer ? static_cast<double>(number.integer) : number.real;
        ++count;
        continue;
      }
      if (token == "g" || token == "G" || token == "rg" || token == "RG") {
        if (all(light)) return true;
      } else if (token == "k" || token == "K") {
        if (all(no_ink)) return true;
      } else if (token == "sc" || token == "SC" || token == "scn" || token == "SCN") {
        // The colour space is not known here, so both ends of the scale count: "1 1 1 sc" and "0 0
        // 0 sc" each answer true.
        if (all(light) || all(no_ink)) return true;
      } else if (token == "Tr") {
        if (count > 0) {
          const double last = operands[(count - 1) % 4];
          // The range test comes before the cast, which would be undefined for a huge number.
          // Modes 3 and 7 paint no glyphs.
          const long long mode = last > -8 && last < 8 ? static_cast<long long>(last) : -1;
          if (mode == 3 || mode == 7) return true;
        }
      } else if (token == "BI") {
        // Image data may hold any bytes, so EI counts just when white space stands before it and
        // white space or the end after it. With no such EI the rest of the content is skipped.
        const std::size_t id = s.find("ID", p);
        std::size_t end = s.size();
        for (std::size_t e = id == std::string_view::npos ? std::string_view::npos : s.find("EI", id + 2);
             e != std::string_view::npos; e = s.find("EI", e + 1)) {
          if (e > 0 && is_pdf_space(static_cast<unsigned char>(s[e - 1])) && is_space_or_end(s, e + 2)) {
            end = e + 2;
            break;
          }
        }
        p = end;
      }
      count = 0;
    }
  }
  return false;
}

bool needs_operation_rewrite(std::string_view s) {
  if (s.find("ActualText") != std::string_view::npos) return true;
  // Starts at 1 because a quote operator needs an operand before it. A quote inside a string can
  // match too.
  for (std::size_t i = 1; i < s.size(); ++i) {
    if (s[i] != '\'' && s[i] != '"') continue;
    const char before = s[i - 1];
    if (before != '\t' && before != '\n' && before != '\r' && before != ' ' && before != ')' && before != '>') continue;
    if (is_space_or_end(s, i + 1)) return true;
  }
  return false;
}

std::optional<std::string> rewrite_operations(std::string_view content, const SignalMarker& marker) {
  std::optional<std::vector<ContentOperation>> parsed = parse_content(content);
  if (!parsed) return std::nullopt;
  std::vector<ContentOperation> out;
  out.reserve(parsed->size());
  std::size_t depth = 0;
  std::optional<std::size_t> span_depth;  // the depth of the open ActualText span
  for (ContentOperation& op : *parsed) {
    if (op.op == "'" && op.operands.size() == 1) {
      out.push_back(ContentOperation{"T*", {}});
      out.push_back(ContentOperation{"Tj", std::move(op.operands)});
      continue;
    }
    // The operands are word spacing, character spacing and string: `2 1 (a) "` becomes 1 Tc, 2 Tw,
    // T*, (a) Tj. With another operand count the operation is copied unchanged.
    if (op.op == "\"" && op.operands.size() == 3) {
      out.push_back(ContentOperation{"Tc", {std::move(op.operands[1])}});
      out.push_back(ContentOperation{"Tw", {std::move(op.operands[0])}});
      out.push_back(ContentOperation{"T*", {}});
      out.push_back(ContentOperation{"Tj", {std::move(op.operands[2])}});
      continue;
    }
    if (op.op == "BI") continue;
    if (op.op == "BDC" || op.op == "BMC") {
      ++depth;
      // An ActualText inside an open span gets no marker of its own; the outer text stands for all
      // of it. BMC is counted too, so that each EMC pairs with the right opening.
      if (!span_depth && op.op == "BDC") {
        if (const std::string* text = actual_text_of(op)) {
          append(out, actual_text_marker(marker, actual_text_units(*text)));
          span_depth = depth;
        }
      }
    } else if (op.op == "EMC") {
      // The end marker goes out before the EMC itself, as the start marker goes out before the
      // BDC.
      if (span_depth && *span_depth == depth) {
        append(out, actual_text_end_marker(marker));
        span_depth.reset();
      }
      // A stray EMC leaves the depth at 0 instead of wrapping round.
      if (depth > 0) --depth;
    }
    out.push_back(std::move(op));
  }
  return write_content(out);
}

std::optional<std::string> write_hidden_markers(std::string_view content, const HiddenTextMask& mask,
                                                const SignalMarker& marker) {
  std::optional<std::vector<ContentOperation>> parsed = parse_content(content);
  if (!parsed) return std::nullopt;
  std::vector<ContentOperation> out;
  out.reserve(parsed->size() + 16);
  std::size_t index = 0;
  std::uint8_t state = 0;
  for (ContentOperation& op : *parsed) {
    if (op.op == "BI") continue;
    if (is_text_showing(op.op)) {
      // The mask has one entry per text-showing operation, in content order; operations past its
      // end count as visible. Markers are written on a change alone: 0, 1, 1, 0 opens before the
      // second and closes before the fourth.
      const std::uint8_t wanted = index < mask.size() ? mask[index] : 0;
      ++index;
      if (wanted != state) {
        append(out, hidden_marker(marker, wanted != 0));
        state = wanted;
      }
    } else if (op.op == "Do" && state == 1) {
      // The mask does not index the text inside a Form, so a hidden stretch is closed before the
      // Do. The next hidden operation opens a new one.
      append(out, hidden_marker(marker, false));
      state = 0;
    }
    out.push_back(std::move(op));
  }
  // Closes a stretch that runs to the end of the content.
  if (state == 1) append(out, hidden_marker(marker, false));
  return write_content(out);
}

}  // namespace quendral::pdf
