#pragma once
// The texts a file-operation job ends with when it is stopped or some items
// fail, and the names the pack step gives its items inside the archive.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/message.h"
#include "core/base/result.h"
#include "core/fs/file_op_kind.h"

namespace quendral {

// "Stopped: 3 of 10 copied"; for Create just "Stopped".
Message stop_summary_message(FileOpKind kind, std::uint64_t done, std::uint64_t total);

// "Could not copy notes.txt" for a job of at most one item (always for
// Create); otherwise "7 of 10 copied; 3 could not be copied", with `failed`
// limited to `total`. The done count is `done` when given (a stopped job:
// the items it held back were neither done nor failed), limited to what the
// failures leave, else total - failed.
Message file_operation_error_message(FileOpKind kind, std::string_view what, std::uint64_t total,
                                     std::uint64_t failed, std::optional<std::uint64_t> done = std::nullopt);

// (name inside the archive, source path) for each item in order: the name is
// the item's last component, trailing "/" and "." components ignored
// ("docs/", "a/./docs" -> "docs"), made valid UTF-8. An item without such a
// component ("", "/", ".", "x/..") fails the whole collection with an
// invalid-input error "nothing to add".
Result<std::vector<std::pair<std::string, std::filesystem::path>>> collect_pack_members(
    const std::vector<std::filesystem::path>& items);

// What the pack step tells the archive writer about any member: nothing.
inline std::optional<std::string> empty_member_callback(std::string_view /*member*/) { return std::nullopt; }

}  // namespace quendral
