/*
 * Picks an extractor by the file's path, runs it within the read budget and shortens what it
 * returns.
 */
#include "core/compare/document_text.h"

#include "core/extract/extractor_choice.h"
#include "core/text/utf8_cut.h"

namespace quendral {

std::optional<std::string> extract_file_text(const std::filesystem::path& path, std::uint64_t size,
                                             std::uint64_t read_budget, std::uint64_t text_cap) {
  if (size == 0) return std::nullopt;
  const auto entry = extractor_for(path.native());
  if (!entry) return std::nullopt;
  auto text = (*entry)(path.native(), read_budget);
  if (!text) return std::nullopt;
  // The cap applies after extraction, so the extractor's whole text is in memory before it is cut.
  if (text->size() > text_cap) text->resize(utf8_cut(*text, static_cast<std::size_t>(text_cap)));
  return text;
}

}  // namespace quendral
