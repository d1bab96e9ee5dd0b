/*
 * Recursive descent over the lexer's tokens. parse_value is handed a token its caller has already
 * read, so the array and dictionary loops can test for their closing token first and pass anything
 * else on. A syntax error comes back as an empty optional, and each level returns it at once, so
 * no partial container escapes. parse_indirect_object wraps this with the "n g obj" header and,
 * after a dictionary, looks for "stream" and works out where the data ends.
 */
#include "core/pdf/pdf_parser.h"

#include <limits>

namespace quendral::pdf {
namespace {

// Declared ahead because arrays and dictionaries call it for their items while it calls them for
// nested ones.
std::optional<PdfObject> parse_value(Lexer& lexer, Token token, int depth);

// After an integer: "g R" makes it a reference; otherwise the lexer is
// put back.
PdfObject integer_or_reference(Lexer& lexer, std::int64_t number) {
  // Two tokens of lookahead may have to be undone. In "[1 2 3]" the 1 reads 2 and 3, finds no R
  // and goes back here, so the 2 is read again as the next item.
  const std::size_t after = lexer.pos();
  Token second = lexer.next();
  if (second.kind == TokenKind::Integer) {
    Token third = lexer.next();
    if (third.kind == TokenKind::Keyword && third.raw == "R") {
      // "12 0 R" gives object 12, generation 0. Numbers that do not fit the id, as in "12 70000
      // R", give null with all three tokens consumed, since the narrowing casts would name a
      // different object.
      if (number >= 0 && number <= std::numeric_limits<std::uint32_t>::max() && second.integer >= 0 &&
          second.integer <= std::numeric_limits<std::uint16_t>::max())
        return PdfObject(ObjectId{static_cast<std::uint32_t>(number), static_cast<std::uint16_t>(second.integer)});
      return PdfObject();
    }
  }
  lexer.set_pos(after);
  return PdfObject(number);
}

std::optional<PdfObject> parse_array(Lexer& lexer, int depth) {
  PdfArray items;
  for (;;) {
    Token t = lexer.next();
    if (t.kind == TokenKind::ArrayClose) return PdfObject(std::move(items));
    // The end of input is no value either, so parse_value refuses it and the loop ends.
    std::optional<PdfObject> item = parse_value(lexer, std::move(t), depth);
    if (!item) return std::nullopt;
    items.push_back(std::move(*item));
  }
}

std::optional<PdfObject> parse_dict(Lexer& lexer, int depth) {
  PdfDict dict;
  for (;;) {
    Token key = lexer.next();
    if (key.kind == TokenKind::DictClose) break;
    if (key.kind != TokenKind::Name) return std::nullopt;
    Token t = lexer.next();
    if (t.kind == TokenKind::DictClose) {
      // A key without a value at the end reads as null.
      dict.append_unchecked(std::move(key.text), PdfObject());
      break;
    }
    std::optional<PdfObject> value = parse_value(lexer, std::move(t), depth);
    if (!value) return std::nullopt;
    dict.append_unchecked(std::move(key.text), std::move(*value));
  }
  // Both ways out of the loop lead here, so entries added without a check are deduplicated once
  // for the whole dictionary.
  dict.dedupe();
  return PdfObject(std::move(dict));
}

std::optional<PdfObject> parse_value(Lexer& lexer, Token token, int depth) {
  switch (token.kind) {
    case TokenKind::Integer:
      return integer_or_reference(lexer, token.integer);
    case TokenKind::Real:
      return PdfObject(token.real);
    case TokenKind::Name:
      return PdfObject(PdfName{std::move(token.text)});
    case TokenKind::String:
      return PdfObject(PdfString{std::move(token.text)});
    case TokenKind::ArrayOpen:
      // The outermost container is met at depth 0, so 512 nested ones parse and the 513th, met at
      // depth 512, fails the whole object.
      if (depth >= kMaxNesting) return std::nullopt;
      return parse_array(lexer, depth + 1);
    case TokenKind::DictOpen:
      if (depth >= kMaxNesting) return std::nullopt;
      return parse_dict(lexer, depth + 1);
    case TokenKind::Keyword:
      if (token.raw == "true") return PdfObject(true);
      if (token.raw == "false") return PdfObject(false);
      if (token.raw == "null") return PdfObject();
      // A keyword such as "endobj" where a value is due is a syntax error, not a null.
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

// Skips the end of line after "stream": CR LF or LF (a lone CR is forgiven).
std::size_t stream_data_start(std::string_view buffer, std::size_t pos) {
  // At most one CR and one LF go, so further line ends count as data.
  if (pos < buffer.size() && buffer[pos] == '\r') ++pos;
  if (pos < buffer.size() && buffer[pos] == '\n') ++pos;
  return pos;
}

bool endstream_at(std::string_view buffer, std::size_t pos) {
  while (pos < buffer.size() && is_pdf_space(static_cast<unsigned char>(buffer[pos]))) ++pos;
  // substr throws when `pos` is past the end, so callers must pass a position within the buffer or
  // just at its end.
  return buffer.substr(pos, 9) == "endstream";
}

}  // namespace

std::optional<PdfObject> parse_object(Lexer& lexer) { return parse_value(lexer, lexer.next(), 0); }

std::optional<IndirectObject> parse_indirect_object(std::string_view buffer, std::size_t offset,
                                                    const std::shared_ptr<const std::string>& owner,
                                                    const LengthLookup& length_of) {
  if (offset >= buffer.size()) return std::nullopt;
  Lexer lexer(buffer, offset);
  Token number = lexer.next();
  Token generation = lexer.next();
  Token keyword = lexer.next();
  if (number.kind != TokenKind::Integer || generation.kind != TokenKind::Integer || keyword.kind != TokenKind::Keyword ||
      keyword.raw != "obj")
    return std::nullopt;
  // Checked before the casts, which would wrap: 4294967296 would become object 0.
  if (number.integer < 0 || number.integer > std::numeric_limits<std::uint32_t>::max() || generation.integer < 0 ||
      generation.integer > std::numeric_limits<std::uint16_t>::max())
    return std::nullopt;
  IndirectObject result{ObjectId{static_cast<std::uint32_t>(number.integer),
                                 static_cast<std::uint16_t>(generation.integer)},
                        PdfObject()};
  std::optional<PdfObject> object = parse_object(lexer);
  if (!object) return std::nullopt;
  result.object = std::move(*object);

  PdfDict* dict = result.object.as_dict();
  if (dict == nullptr) return result;
  const std::size_t after_dict = lexer.pos();
  Token next = lexer.next();
  if (next.kind != TokenKind::Keyword || next.raw != "stream") {
    lexer.set_pos(after_dict);
    return result;
  }
  const std::size_t start = stream_data_start(buffer, lexer.pos());

  // The declared length, when the data really ends there; else up to the
  // first "endstream".
  std::optional<std::int64_t> declared;
  if (const PdfObject* length = dict->get("Length")) {
    if (const auto* n = length->as_int()) declared = *n;
    else if (const auto* ref = length->as_ref(); ref != nullptr && length_of) declared = length_of(*ref);
  }
  // Compared with the bytes that remain, so a huge declared length cannot overflow a sum with
  // `start`.
  const bool fits = declared && *declared >= 0 && static_cast<std::uint64_t>(*declared) <= buffer.size() - start;
  std::size_t end = 0;
  if (fits && endstream_at(buffer, start + static_cast<std::size_t>(*declared))) {
    end = start + static_cast<std::size_t>(*declared);
  } else if (const std::size_t found = buffer.find("endstream", start); found != std::string_view::npos) {
    end = found;
    // The line end before "endstream" is not data: "abc\r\nendstream" gives "abc". The tests
    // against `start` keep an empty stream from ending before it begins.
    if (end > start && buffer[end - 1] == '\n') --end;
    if (end > start && buffer[end - 1] == '\r') --end;
  } else if (fits) {
    // No "endstream" anywhere, as in a file cut short: a declared length that fits is still
    // accepted.
    end = start + static_cast<std::size_t>(*declared);
  } else {
    return std::nullopt;
  }
  PdfStream stream;
  // `dict` points into result.object, so it is moved out before that object is replaced below.
  stream.dict = std::move(*dict);
  stream.set_view(owner, buffer.substr(start, end - start));
  result.object = PdfObject(std::move(stream));
  return result;
}

}  // namespace quendral::pdf

