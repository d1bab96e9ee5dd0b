// Mail files and mailboxes as text. A mailbox is read in pieces and cut
// into messages at its envelope lines as they come, so a large one is never
// held whole; each message is read from at most its first 64 MiB, and its
// text is capped before it is added, so one huge message cannot push the
// others out.

#include "core/extract/byte_regex.h"
#include <sys/stat.h>

#include "core/base/ascii_case.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/file_prefix.h"
#include "core/extract/mail_message.h"
#include "core/extract/mbox_messages.h"
#include "core/platform/regular_file.h"
#include "core/extract/text_sink.h"

namespace quendral {
namespace {

constexpr std::size_t kMailboxPiece = 8388608;            // 8 MiB
constexpr std::size_t kMessageReadLimit = 67108864;       // 64 MiB of one message
constexpr std::size_t kMailboxMessageLimit = 100000;

class MailboxText {
 public:
  bool full() const { return text.size() >= DOCUMENT_TEXT_CAP || messages_ >= kMailboxMessageLimit; }

  void add(std::string_view message) {
    ++messages_;
    push_capped_line(text, mail_message_text(message.substr(0, kMessageReadLimit), 0, MAILBOX_MESSAGE_BUDGET),
                     DOCUMENT_TEXT_CAP);
  }

  std::string text;

 private:
  std::size_t messages_ = 0;
};

// Where the next envelope line starts in `held` (searched from `from`, at
// least one byte in, so a message's own envelope line is passed over), up
// to `end`; npos when there is none.
std::size_t next_envelope(std::string_view held, std::size_t from, std::size_t end) {
  from = std::max<std::size_t>(from, 1);
  if (from >= end) return std::string_view::npos;
  std::string_view match;
  if (!mbox_text_from_re().match(std::string_view(held.data(), held.size()), from, end, ByteRegex::Anchor::none, &match,
                                 1))
    return std::string_view::npos;
  return static_cast<std::size_t>(match.data() - held.data());
}

std::string mailbox_text(const RegularFile& file) {
  MailboxText box;
  std::string held;                // from the start of the current message
  std::uint64_t offset = 0;
  bool at_end = false;
  std::size_t searched = 1;        // envelope lines were looked for before this
  bool message_taken = false;      // the current message was read already
  while (!box.full()) {
    if (!at_end) {
      const std::size_t old = held.size();
      held.resize(old + kMailboxPiece);
      const std::size_t got = read_file_at(file, offset, held.data() + old, kMailboxPiece);
      held.resize(old + got);
      offset += got;
      at_end = got < kMailboxPiece;
    }
    // Only whole lines are searched until the end is reached.
    const std::size_t last_nl = held.rfind('\n');
    std::size_t end = at_end ? held.size() : (last_nl == std::string::npos ? 0 : last_nl + 1);
    for (;;) {
      const std::size_t cut = next_envelope(held, searched, end);
      if (cut == std::string::npos || box.full()) break;
      if (!message_taken) box.add(std::string_view(held).substr(0, cut));
      message_taken = false;
      held.erase(0, cut);
      end -= cut;
      searched = 1;
    }
    if (box.full()) break;
    if (at_end) {
      if (!held.empty() && !message_taken) box.add(held);
      break;
    }
    searched = std::max<std::size_t>(searched, end);
    if (held.size() > kMessageReadLimit) {
      // A long message: read its start now and keep only the line in hand
      // (behind the line feed before it, so an envelope there is found).
      if (!message_taken) box.add(held);
      message_taken = true;
      const std::size_t keep_from = searched > 1 ? searched - 1 : held.size() - 1;
      held.erase(0, keep_from);
      searched = 1;
    }
  }
  return std::move(box.text);
}

}  // namespace

EntryText extract_mail(const std::string& path, std::uint64_t limit) {
  const auto file = open_regular_file(path);
  if (!file || file->size() > limit) return std::nullopt;
  std::string text;
  const std::string lower = ascii_lower(path);
  if (lower.size() >= 5 && lower.ends_with(".mbox")) {
    text = mailbox_text(*file);
  } else {
    std::string bytes(static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), kMessageReadLimit)), '\0');
    bytes.resize(read_file_at(*file, 0, bytes.data(), bytes.size()));
    push_capped_line(text, mail_message_text(bytes, 0, MAIL_MESSAGE_BUDGET), DOCUMENT_TEXT_CAP);
  }
  ByteRegex::global_replace(&text, ansi_escape_re(), "");
  return unless_blank(std::move(text));
}

}  // namespace quendral
