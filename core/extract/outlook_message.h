#pragma once
// Outlook messages (".msg": the message's properties as streams of a
// compound file): subject, sender line, recipients, date, the body as
// plain text (plain, else HTML, else compressed RTF) and the attachments'
// names and sizes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/extract/compound_file.h"

namespace quendral {

inline constexpr std::uint64_t MSG_PROPERTY_LIMIT = 16777216;
inline constexpr std::size_t MSG_ATTACHMENT_LIMIT = 500;
inline constexpr std::size_t MSG_BODY_CHARACTERS = 4194304;

struct MessageAttachment {
  std::optional<std::string> name;
  std::uint64_t size = 0;  // of its data stream, as the directory records it
};

struct OutlookMessage {
  std::string subject;
  std::string from;
  std::string to;
  std::string date;  // RFC 2822, UTC; empty when absent
  std::string body;
  // Some of the body was left out: it is longer than MSG_BODY_CHARACTERS,
  // or its property stream longer than MSG_PROPERTY_LIMIT.
  bool body_cut = false;
  std::vector<MessageAttachment> attachments;
};

// The message, or none when the file is no compound file or holds neither
// subject, sender, body nor attachment.
std::optional<OutlookMessage> read_outlook_message(const std::string& path);
std::optional<OutlookMessage> extract_outlook_msg(const std::string& path);

// A property of the storage at `storage` ("" for the message itself): UTF-16
// text as UTF-8 without trailing NULs, 8-bit text and binary values as they
// are; none when no stream of the three types exists or it cannot be read.
std::optional<std::string> read_msg_property(const CompoundFile& message, std::string_view storage,
                                             std::uint16_t id);

// A property of the message as trimmed UTF-8 text; empty when absent.
std::string read_msg_text_property(const CompoundFile& message, std::uint16_t id);

// Compressed RTF ("LZFu", or "MELA" stored as it is); none for a stream
// too short or of another type. Damage ends the output where it lies.
std::optional<std::string> decompress_rtf(std::string_view bytes);

// A FILETIME (100-nanosecond steps since 1601) as "Tue, 1 Jul 2003
// 10:52:37 +0000"; empty beyond the year 9999.
std::string rfc2822_utc_time(std::uint64_t filetime);

}  // namespace quendral
