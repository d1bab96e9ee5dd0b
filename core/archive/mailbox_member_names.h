#pragma once
// The names of a mailbox's messages when the mailbox is opened as a folder:
// each message (as core/extract splits the mailbox) is a member named by its
// number, date, sender and subject.

#include <cstddef>
#include <string>

#include "core/extract/mbox_messages.h"

namespace quendral {

// "001 2024-03-05 - Ann - Hi_ you_.eml"
std::string mailbox_member_name(std::size_t index, std::size_t width, const MboxMessage& message);
// The digits of the message count, at least 3.
std::size_t mailbox_number_width(std::size_t count);

}  // namespace quendral
