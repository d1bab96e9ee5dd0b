/*
 * Carries one file through reading, format choice, parsing and rating, in that order, and the
 * first step that fails ends the run with a BomError.
 */
#include "core/bom/load_bom.h"

#include "core/base/utf8.h"
#include "core/bom/document_file.h"
#include "core/bom/bom_json.h"
#include "core/bom/xml_reader.h"

namespace quendral::bom {
namespace {

// Empty or all-blank text gives false, so the JSON reader gets it.
bool looks_like_xml(std::string_view text) {
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    return c == '<';
  }
  return false;
}

}  // namespace

std::variant<AssessedBom, BomError> load_bom(const std::filesystem::path& path, std::uint8_t requested_mode,
                                             std::int64_t now) {
  auto read = read_document_file(path);
  if (auto* failed = std::get_if<DocumentReadError>(&read)) {
    if (failed->kind == DocumentReadError::Kind::TooLarge)
      return BomError{BomError::Kind::TooLarge, 0, {}, failed->size, std::nullopt};
    return BomError{BomError::Kind::Io, 0, {}, 0, failed->io};
  }
  std::string& text = std::get<std::string>(read);
  // The UTF-8 byte order mark has to go before the format test, since it would hide a leading '<'.
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  std::optional<std::string> file_name = to_valid_utf8(path.filename().native());
  // The format test reads `text` before the JSON branch moves it away.
  auto document = looks_like_xml(text) ? read_bom_xml(text, std::move(file_name))
                                       : read_bom_json(std::move(text), std::move(file_name));
  if (auto* failed = std::get_if<BomError>(&document)) return std::move(*failed);
  return assess_bom(std::move(std::get<BomDocument>(document)), requested_mode, now);
}

}  // namespace quendral::bom
