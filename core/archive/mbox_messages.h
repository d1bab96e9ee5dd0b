#pragma once
// The messages of an mbox mailbox, each a member of the mailbox opened as a
// folder, named by its number, date, sender and subject.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"

namespace quendral {

struct MboxMessage {
  std::uint64_t offset = 0;  // just after its "From " line
  std::uint64_t length = 0;
  std::int64_t date = 0;  // seconds since 1970; 0 or less: none
  std::string sender;     // the display part of From
  std::string subject;
};

using MboxMessages = std::shared_ptr<const std::vector<MboxMessage>>;

Result<MboxMessages> split_mbox_messages(const std::filesystem::path& path);
std::vector<MboxMessage> split_mbox_text(std::string_view text);

// "001 2024-03-05 - Ann - Hi_ you_.eml"
std::string mailbox_member_name(std::size_t index, std::size_t width, const MboxMessage& message);
// The digits of the message count, at least 3.
std::size_t mailbox_number_width(std::size_t count);

}  // namespace quendral
