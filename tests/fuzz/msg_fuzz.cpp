// Fuzzes the Outlook message reader over compound files made from the
// input, and the compressed-RTF decoder over the input itself: both end,
// and every text the message gives is valid UTF-8 within its limits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/utf8.h"
#include "core/extract/outlook_message.h"
#include "tests/fuzz/memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quendral;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto rtf = decompress_rtf(bytes); rtf && rtf->size() > MSG_PROPERTY_LIMIT) std::abort();

  const MemoryFile file(data, size);
  if (!file.ok()) return 0;
  const auto message = read_outlook_message(file.path());
  if (!message) return 0;
  for (const std::string* text : {&message->subject, &message->from, &message->to, &message->date, &message->body})
    if (!is_valid_utf8(*text)) std::abort();
  if (message->attachments.size() > MSG_ATTACHMENT_LIMIT) std::abort();
  for (const auto& attachment : message->attachments)
    if (attachment.name && !is_valid_utf8(*attachment.name)) std::abort();
  return 0;
}
