/*
 * Loads a PDF in a fixed order, each step relying on the one before. load_pdf_document takes the
 * startxref offset and has walk_sections follow the cross-reference chain, which also yields the
 * position of the encryption key, if there is one. It overwrites that key in the shared buffer,
 * fills the thread's load budget and only then runs the document reader with the per-object
 * filter. For an encrypted file, open_encryption puts the key back in the trailer, decrypts the
 * objects and expands the object streams held until then.
 */
#include "core/pdf/load_pdf_document.h"

#include <charconv>
#include <limits>
#include <set>
#include <vector>

#include "core/base/utf8.h"
#include "core/pdf/document_reader.h"
#include "core/pdf/load_budget.h"
#include "core/pdf/pdf_lexer.h"
#include "core/pdf/pdf_parser.h"
#include "core/pdf/standard_security.h"
#include "core/pdf/stream_filters.h"
#include "core/pdf/syntax_cost.h"
#include "core/pdf/xref_sections.h"

namespace quendral::pdf {
namespace {

// Used twice: as the thread's allowance during reading, and as a fresh allowance when held streams
// are expanded after decryption.
constexpr std::uint64_t kObjectStreamBytes = 67108864;

// NUL is not a separator here, so it stays inside a word and makes the number parse fail.
bool is_space(char c) { return is_pdf_space(static_cast<unsigned char>(c)) && c != '\0'; }

// An unsigned decimal number with an optional "+", nothing else.
template <class T>
std::optional<T> unsigned_decimal(std::string_view text) {
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  T value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Rejects trailing characters and values too large for T: with a 16-bit T, "65535" passes and
  // "65536" gives none.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Skips leading space, returns the word and advances the caller's view past it, so repeated calls
// read successive words. At the end of the text the word is empty, which unsigned_decimal rejects.
std::string_view next_word(std::string_view& text) {
  std::size_t i = 0;
  while (i < text.size() && is_space(text[i])) ++i;
  std::size_t j = i;
  while (j < text.size() && !is_space(text[j])) ++j;
  std::string_view word = text.substr(i, j - i);
  text.remove_prefix(j);
  return word;
}

// The offset "startxref" gives, checked as the loader must.
std::optional<std::uint64_t> startxref_offset(std::string_view bytes) {
  const std::size_t tail = bytes.size() > 512 ? bytes.size() - 512 : 0;
  const std::size_t eof = bytes.rfind("%%EOF");
  // The marker must begin within the last 512 bytes and have 25 bytes before it, or the substr
  // below would start before the file.
  if (eof == std::string_view::npos || eof < tail || eof < 25) return std::nullopt;
  const std::string_view before = bytes.substr(eof - 25, 25);
  const std::size_t keyword = before.rfind("startxref");
  if (keyword == std::string_view::npos) return std::nullopt;
  // For "startxref\n1234\n%%EOF" with eof at 1000, the window starts at 975 and the keyword is at
  // 10 in it, so the text starts at 975 + 10 + 9 = 994.
  const std::size_t start = eof - 25 + keyword + 9;
  std::string_view text = bytes.substr(start, eof - start);
  if (!is_valid_utf8(text)) return std::nullopt;
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return unsigned_decimal<std::uint64_t>(text);
}

struct WalkResult {
  std::optional<std::size_t> encryption_mark;
};

// Walks the sections from `first` with the hard limits, allocating nothing
// for their entries; none when the file must not be read.
std::optional<WalkResult> walk_sections(std::string_view bytes, std::uint64_t first) {
  WalkResult result;
  std::vector<std::uint64_t> stack{first};
  std::set<std::uint64_t> visited;
  while (!stack.empty()) {
    const std::uint64_t offset = stack.back();
    stack.pop_back();
    // An offset beyond the file is skipped, not fatal; only a section that is present but
    // unreadable fails the walk.
    if (offset >= bytes.size()) continue;
    // Sections may point back at each other; visiting each offset once ends such loops. The 257th
    // distinct offset fails the walk.
    if (!visited.insert(offset).second) continue;
    if (visited.size() > 256) return std::nullopt;
    const std::size_t at = static_cast<std::size_t>(offset);
    std::optional<PdfObject> object;
    std::string_view text;
    if (bytes.size() - at >= 4 && bytes.substr(at, 4) == "xref") {
      std::optional<std::string_view> dict_text = classic_trailer_text(bytes, at);
      if (!dict_text) continue;
      object = read_wrapped_dictionary(*dict_text);
      if (!object) return std::nullopt;
      text = *dict_text;
    } else {
      object = read_object_at(bytes, offset);
      if (!object) return std::nullopt;
      // The key search below should see the dictionary only, so the text stops at the first
      // "stream" after the object's start.
      const std::size_t stream = bytes.find("stream", at);
      text = bytes.substr(at, (stream == std::string_view::npos ? bytes.size() : stream) - at);
    }
    const PdfDict* dict = object->dict_of();
    if (dict == nullptr) return std::nullopt;
    if (const PdfStream* stream = object->as_stream()) {
      // The file's size is the decoding limit, so a small compressed section cannot expand without
      // bound.
      const DecodedContent decoded = decode_stream_limited(*stream, bytes.size());
      if (decoded.kind == DecodedContent::Kind::Refused) return std::nullopt;
      if (!xref_widths_acceptable(stream->dict, decoded.content().size(), bytes.size())) return std::nullopt;
    }
    // Only the section startxref points to can mark the file as encrypted.
    if (offset == first && dict->contains("Encrypt")) {
      const std::size_t key = text.find("/Encrypt");
      if (key == std::string_view::npos) return std::nullopt;
      // The pointer difference turns a position in text into one in bytes, so text has to stay a
      // view into bytes, not a copy.
      const std::size_t mark = static_cast<std::size_t>(text.data() - bytes.data()) + key;
      if (mark + 8 >= bytes.size()) return std::nullopt;
      // The next character must end the name. Otherwise the match could be the start of a longer
      // one such as "/EncryptMetadata", and overwriting eight bytes would damage that key.
      const char after = bytes[mark + 8];
      if (after != ' ' && after != '\t' && after != '\n' && after != '\r' && after != '(' && after != '/' &&
          after != '<' && after != '[')
        return std::nullopt;
      result.encryption_mark = mark;
    }
    // Negative or non-integer values are ignored. XRefStm is pushed last and so is walked before
    // Prev.
    for (const char* key : {"Prev", "XRefStm"}) {
      const PdfObject* next = dict->get(key);
      const std::int64_t* value = next != nullptr ? next->as_int() : nullptr;
      if (value != nullptr && *value >= 0) stack.push_back(static_cast<std::uint64_t>(*value));
    }
  }
  return result;
}

// Restores the held object streams of a decrypted document and takes their
// objects within the two allowances.
void expand_held_object_streams(PdfDocument& document, std::uint64_t cost_budget) {
  std::uint64_t bytes_left = kObjectStreamBytes;
  std::uint64_t cost_left = cost_budget;
  // The ids are gathered first because the expansion below works on the same document and may add
  // to the map being iterated.
  std::vector<ObjectId> held;
  for (const auto& [id, object] : document.objects) {
    const PdfStream* stream = object.as_stream();
    if (stream != nullptr && stream_has_name(*stream, "Type", "ObjStmHeld")) held.push_back(id);
  }
  for (const ObjectId id : held) {
    PdfStream& stream = *document.objects.at(id).as_stream();
    stream.dict.set("Type", PdfObject::name("ObjStm"));
    DecodedContent decoded = decode_stream_limited(stream, bytes_left);
    bool taken = false;
    if (decoded.kind != DecodedContent::Kind::Refused) {
      const std::uint64_t cost = syntax_cost(decoded.content(), false);
      // Both allowances are charged only when a stream is taken; one that is too costly leaves
      // them for the streams after it.
      if (cost <= cost_left) {
        cost_left -= cost;
        bytes_left -= std::min<std::uint64_t>(decoded.content().size(), bytes_left);
        taken = true;
      }
    }
    if (!taken) {
      // A stream that does not fit is emptied and its objects are left out, while the load goes
      // on.
      stream.set_plain_content("\n");
      continue;
    }
    // Copies, so that the expansion does not read from a stream inside the document it is
    // changing.
    const std::string content(decoded.content());
    const PdfDict dict = stream.dict;
    expand_object_stream(document, id.number, dict, content, nullptr);
  }
}

// Expects the trailer to hold the renamed key and a reference behind it; a direct encryption
// dictionary makes it fail, and with it the load.
bool open_encryption(PdfDocument& document, std::uint64_t cost_budget) {
  std::optional<PdfObject> entry = document.trailer.remove("Encrypx");
  if (!entry || entry->as_ref() == nullptr) return false;
  const ObjectId encrypt_id = *entry->as_ref();
  document.trailer.set("Encrypt", *entry);
  const PdfObject* encrypt = document.find(encrypt_id);
  const PdfDict* encrypt_dict = encrypt != nullptr ? encrypt->as_dict() : nullptr;
  if (encrypt_dict == nullptr) return false;
  std::optional<StandardSecurity> security = StandardSecurity::open(*encrypt_dict, document.trailer);
  if (!security) return false;
  // The encryption dictionary itself is not encrypted and must be left alone. Object streams are
  // decrypted whole before they are expanded, so the objects inside them do not go through
  // decryption a second time.
  for (auto& [id, object] : document.objects)
    if (id != encrypt_id) security->decrypt_object(id, object);
  expand_held_object_streams(document, cost_budget);
  // With the entry and its dictionary gone, later code sees a plain document.
  document.trailer.remove("Encrypt");
  document.remove(encrypt_id);
  return true;
}

}  // namespace

std::optional<PdfObject> read_object_at(std::string_view bytes, std::uint64_t offset) {
  if (offset >= bytes.size() || offset >= (std::uint64_t{1} << 32)) return std::nullopt;
  std::string_view rest = bytes.substr(static_cast<std::size_t>(offset));
  // The two words are only checked here, against 32 and 16 bits; parse_indirect_object starts
  // again from the offset. "12 70000 obj" is refused for its generation.
  const std::optional<std::uint32_t> number = unsigned_decimal<std::uint32_t>(next_word(rest));
  if (!number) return std::nullopt;
  const std::optional<std::uint16_t> generation = unsigned_decimal<std::uint16_t>(next_word(rest));
  if (!generation) return std::nullopt;
  std::optional<IndirectObject> object =
      parse_indirect_object(bytes, static_cast<std::size_t>(offset), nullptr, nullptr);
  if (!object) return std::nullopt;
  return std::move(object->object);
}

std::optional<PdfDocument> load_pdf_document(const std::shared_ptr<std::string>& bytes, std::uint64_t cost_budget,
                                             PdfDeadline deadline) {
  const std::optional<std::uint64_t> first = startxref_offset(*bytes);
  if (!first) return std::nullopt;
  const std::optional<WalkResult> walk = walk_sections(*bytes, *first);
  if (!walk) return std::nullopt;
  // The new name is as long as the old one, eight bytes, so every offset in the file still holds.
  if (walk->encryption_mark) bytes->replace(*walk->encryption_mark, 8, "/Encrypx");

  LoadBudget& budget = current_load_budget();
  // Must be set before the reader runs, since the filter receives only an id and an object and
  // takes its limits from this budget. The last field makes it hold object streams back.
  budget = LoadBudget{deadline, bytes->size(), kObjectStreamBytes, cost_budget, walk->encryption_mark.has_value()};
  std::optional<PdfDocument> document = read_pdf_document(bytes, *first, load_object_filter);
  if (!document) return std::nullopt;

  if (walk->encryption_mark && !open_encryption(*document, cost_budget)) return std::nullopt;

  if (!document->trailer.contains("Root")) {
    // Without a Root, the first object in map order whose Type is Catalog stands in for it. If
    // there is none, the document is returned without a Root.
    for (const auto& [id, object] : document->objects) {
      const PdfDict* dict = object.as_dict();
      const PdfObject* type = dict != nullptr ? dict->get("Type") : nullptr;
      if (type != nullptr && type->is_name("Catalog")) {
        document->trailer.set("Root", PdfObject(id));
        break;
      }
    }
  }
  return document;
}

}  // namespace quendral::pdf
