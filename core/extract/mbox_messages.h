#pragma once
// The messages of a mailbox file in the mbox layout, found at their
// envelope lines ("From " with a time and a year or zone). The archive view
// lists and extracts them; the search text of a mailbox is cut at the same
// lines. The last list made is kept for the file while it is unchanged.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/base/result.h"


namespace quendral {

class ByteRegex;

struct MboxMessage {
  std::string sender;   // display name of From, or its whole text
  std::string subject;
  std::uint64_t offset = 0;  // the first header line, after the envelope line
  std::uint64_t size = 0;    // up to the next envelope line or the file's end
  std::int64_t date = 0;     // seconds since 1970 UTC; 0: no valid Date
};

using MboxMessages = std::shared_ptr<const std::vector<MboxMessage>>;

// The most messages listed.
inline constexpr std::size_t MAILBOX_MESSAGE_LIMIT = 100000;

// The messages of the mailbox at `path` in file order, or the error of the
// first file operation that failed.
Result<MboxMessages> split_mbox_messages(const std::string& path);

// Envelope lines as the lister finds them, and as the search text finds
// them (its trailing white space also takes the blank lines after it).
const ByteRegex& mbox_from_re();
const ByteRegex& mbox_text_from_re();

}  // namespace quendral
