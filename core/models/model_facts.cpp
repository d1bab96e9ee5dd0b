/*
 * Cuts text at character boundaries and builds the record shown when a header is over its limit.
 */
#include "core/models/model_facts.h"

namespace quendral {

std::string first_characters(std::string text, std::size_t n) {
  std::size_t seen = 0;
  // Bytes of the form 10xxxxxx continue a character and are not counted: for "éa" with n = 1 the
  // cut falls at i = 2.
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == n) {
      text.resize(i);
      break;
    }
  return text;
}

ModelFacts header_too_big_facts(std::uint64_t file_size, Message format_name, std::uint64_t limit_bytes) {
  ModelFacts facts;
  facts.format = Message("local_models.header_too_big",
                         {message_arg("format", std::move(format_name)), {"mb", std::to_string(limit_bytes / 1'048'576)}});
  facts.total_bytes = file_size;
  return facts;
}

}  // namespace quendral
