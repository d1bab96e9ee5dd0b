/*
 * Turns content bytes into operations and operations back into bytes. One loop over the lexer
 * gathers operands until a keyword closes them into an operation; arrays, dictionaries and the
 * words true, false and null go to parse_object after the lexer is wound back to the start of the
 * token. Both parse functions share that loop and differ in what they do with an error. Writing
 * goes through one recursive function for objects, which escapes names and strings so that
 * delimiters inside them do not end them early.
 */
#include "core/pdf/content_stream.h"

#include <charconv>
#include <cmath>

#include "core/pdf/pdf_lexer.h"
#include "core/pdf/pdf_parser.h"

namespace quendral::pdf {
namespace {

// The inline image after "BI": its dictionary up to "ID", then its data up
// to the first "EI" that has white space before it and white space or the
// end after it.
std::optional<ContentOperation> inline_image(Lexer& lexer) {
  PdfDict dict;
  for (;;) {
    const std::size_t at = lexer.pos();
    Token t = lexer.next();
    if (t.kind == TokenKind::Keyword && t.raw == "ID") break;
    if (t.kind != TokenKind::Name) return std::nullopt;
    (void)at;
    std::optional<PdfObject> value = parse_object(lexer);
    if (!value) return std::nullopt;
    dict.set(std::move(t.text), std::move(*value));
  }
  const std::string_view buffer = lexer.buffer();
  std::size_t start = lexer.pos();
  // One white-space byte after "ID" is the separator; further ones already belong to the data.
  if (start < buffer.size() && is_pdf_space(static_cast<unsigned char>(buffer[start]))) ++start;
  for (std::size_t p = buffer.find("EI", start); p != std::string_view::npos; p = buffer.find("EI", p + 1)) {
    if (p == 0 || !is_pdf_space(static_cast<unsigned char>(buffer[p - 1]))) continue;
    if (p + 2 < buffer.size() && !is_pdf_space(static_cast<unsigned char>(buffer[p + 2]))) continue;
    // The white space before "EI" is left out of the data. When "EI" follows the separator at
    // once, p equals start and p - 1 lies before it; taking start instead gives empty data, where
    // end - start would otherwise wrap.
    const std::size_t end = p - 1 > start ? p - 1 : start;
    ContentOperation op;
    op.op = "BI";
    op.operands.emplace_back(std::move(dict));
    op.operands.push_back(PdfObject::string(std::string(buffer.substr(start, end - start))));
    lexer.set_pos(p + 2);
    return op;
  }
  return std::nullopt;
}

void write_name(std::string& out, std::string_view name) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '/';
  for (const char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    // A space, for instance, is written as "#20": the high four bits give 2, the low four 0. "#"
    // itself is escaped too, or the reader would take it for the start of an escape.
    if (c <= 0x20 || c >= 0x7F || c == '#' || is_pdf_delimiter(c)) {
      out += '#';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

void write_string(std::string& out, std::string_view bytes) {
  out += '(';
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '(' || c == ')' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7F) {
      char octal[5];
      // Three digits are written even for small values, so that a digit following in the string is
      // not read as part of the escape: byte 10 before "1" becomes "\0121".
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += ch;
    }
  }
  out += ')';
}

void write_real(std::string& out, double v) {
  if (!std::isfinite(v)) v = 0;
  char text[400];
  // PDF numbers have no exponent form, hence fixed notation. The largest double needs 309 digits
  // and the smallest about 326 characters, so the buffer holds any finite value.
  const auto [end, ec] = std::to_chars(text, text + sizeof text, v, std::chars_format::fixed);
  std::string_view written(text, ec == std::errc() ? static_cast<std::size_t>(end - text) : 0);
  if (written.empty()) written = "0";
  out += written;
  // A real keeps its point, so that it reads back as a real.
  if (written.find('.') == std::string_view::npos) out += ".0";
}

}  // namespace

void write_pdf_object(std::string& out, const PdfObject& object) {
  std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, PdfNull>) {
          out += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, double>) {
          write_real(out, v);
        } else if constexpr (std::is_same_v<T, PdfName>) {
          write_name(out, v.bytes);
        } else if constexpr (std::is_same_v<T, PdfString>) {
          write_string(out, v.bytes);
        } else if constexpr (std::is_same_v<T, PdfArray>) {
          out += '[';
          for (std::size_t i = 0; i < v.size(); ++i) {
            if (i > 0) out += ' ';
            write_pdf_object(out, v[i]);
          }
          out += ']';
        } else if constexpr (std::is_same_v<T, PdfDict>) {
          out += "<<";
          for (const auto& [key, value] : v.entries()) {
            write_name(out, key);
            out += ' ';
            write_pdf_object(out, value);
            out += ' ';
          }
          out += ">>";
        } else if constexpr (std::is_same_v<T, PdfStream>) {
          write_pdf_object(out, PdfObject(v.dict));  // content has no place in content syntax
        } else {
          out += std::to_string(v.number) + ' ' + std::to_string(v.generation) + " R";
        }
      },
      object.value);
}

namespace {

// The operations up to the end, or up to the first error (`complete` false).
std::vector<ContentOperation> parse_operations(std::string_view content, bool& complete) {
  // Set to true at the end token alone, so each other return reports an error along with the
  // operations read before it.
  complete = false;
  std::vector<ContentOperation> operations;
  std::vector<PdfObject> operands;
  Lexer lexer(content);
  for (;;) {
    const std::size_t at = lexer.pos();
    Token t = lexer.next();
    switch (t.kind) {
      case TokenKind::End:
        complete = true;
        return operations;
      case TokenKind::Keyword:
        if (t.raw == "true" || t.raw == "false" || t.raw == "null") {
          // The word has been consumed already; going back lets parse_object read it as a value
          // instead of an operator.
          lexer.set_pos(at);
          operands.push_back(*parse_object(lexer));
        } else if (t.raw == "BI") {
          std::optional<ContentOperation> image = inline_image(lexer);
          if (!image) return operations;
          operations.push_back(std::move(*image));
          // Operands standing before "BI" are dropped, as the image brings its own two.
          operands.clear();
        } else {
          operations.push_back(ContentOperation{std::string(t.raw), std::move(operands)});
          // The vector was moved from, which leaves its contents unspecified; clearing it makes it
          // empty for the next operator.
          operands.clear();
        }
        break;
      case TokenKind::Integer:
        // In content, "1 0 R" is no reference: numbers stand alone.
        operands.push_back(PdfObject(t.integer));
        break;
      case TokenKind::Real:
        operands.push_back(PdfObject(t.real));
        break;
      case TokenKind::Name:
        operands.push_back(PdfObject(PdfName{std::move(t.text)}));
        break;
      case TokenKind::String:
        operands.push_back(PdfObject(PdfString{std::move(t.text)}));
        break;
      case TokenKind::ArrayOpen:
      case TokenKind::DictOpen: {
        // parse_object has to see the opening bracket itself, so the lexer returns to it.
        lexer.set_pos(at);
        std::optional<PdfObject> value = parse_object(lexer);
        if (!value) return operations;
        operands.push_back(std::move(*value));
        break;
      }
      default:
        return operations;
    }
  }
}

}  // namespace

std::optional<std::vector<ContentOperation>> parse_content(std::string_view content) {
  bool complete = false;
  std::vector<ContentOperation> operations = parse_operations(content, complete);
  if (!complete) return std::nullopt;
  return operations;
}

std::vector<ContentOperation> parse_content_prefix(std::string_view content) {
  bool complete = false;
  return parse_operations(content, complete);
}

std::string write_content(const std::vector<ContentOperation>& operations) {
  std::string out;
  for (std::size_t i = 0; i < operations.size(); ++i) {
    if (i > 0) out += '\n';
    const ContentOperation& op = operations[i];
    // Only the shape that inline_image builds is written as an image; a "BI" with other operands
    // falls through and is written like a plain operator.
    if (op.op == "BI" && op.operands.size() == 2 && op.operands[0].as_dict() != nullptr &&
        op.operands[1].as_string() != nullptr) {
      out += "BI ";
      for (const auto& [key, value] : op.operands[0].as_dict()->entries()) {
        write_name(out, key);
        out += ' ';
        write_pdf_object(out, value);
        out += ' ';
      }
      out += "ID ";
      out += *op.operands[1].as_string();
      // The line feed is the white space the reader wants before "EI" and strips again: data "ab"
      // is written as "ID ab", a line feed and "EI", and reads back as "ab".
      out += "\nEI";
      continue;
    }
    for (const PdfObject& operand : op.operands) {
      write_pdf_object(out, operand);
      out += ' ';
    }
    out += op.op;
  }
  return out;
}

}  // namespace quendral::pdf
