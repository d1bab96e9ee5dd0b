#pragma once
// The HTTP/1.0 talk with the document server: the two requests written into
// its relay, and how the relay's output is read back.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quendral {

// At most this much of the relay's output is kept (4 MiB and 64 KiB); the
// rest is read and dropped. At most this much of the body is the text.
inline constexpr std::size_t kTikaReplyReadLimit = 0x410000;
inline constexpr std::size_t kTikaBodyLimit = 0x400000;

// "Is the server up?"
inline constexpr std::string_view kTikaProbeRequest = "GET /tika HTTP/1.0\r\n\r\n";

// The head of a document's request: PUT /tika asking for plain text, the
// document's length, and "file.EXT" as its name when the file's extension
// is 1 to 8 ASCII letters or digits (the server guesses the format from
// the bytes and this name). The document's bytes follow it.
std::string tika_document_head(std::string_view file_name, std::uint64_t length);

// What one exchange came to.
enum class TikaOutcome : std::uint8_t {
  text,       // 200 with a body that holds more than white space
  no_text,    // 200 with an empty or blank body
  refused,    // another status
  broken,     // no relay, or its output is no HTTP answer
  timed_out,  // the relay did not end in time
};

struct TikaAnswer {
  TikaOutcome outcome = TikaOutcome::broken;
  std::string text;  // the body as valid UTF-8, for `text`
};

// Reads the relay's output: the head up to the first blank line must be
// UTF-8 starting with "HTTP/"; its second word is the status; the body is
// at most kTikaBodyLimit bytes, broken sequences replaced.
TikaAnswer read_tika_answer(std::string_view reply);

}  // namespace quendral
