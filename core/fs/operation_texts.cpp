/*
 * Picks message keys by kind of operation and fills in the counts for a job that was stopped or
 * had failures; separately, derives member names for packing from the text of the paths. The
 * message functions share one key table, and the disk is not read.
 */
#include "core/fs/operation_texts.h"

#include "core/base/utf8.h"

#include <algorithm>

#include "core/i18n/plural.h"

namespace quendral {
namespace {

struct KindKeys {
  std::string_view stop;     // plural: {n} of {all}
  std::string_view one;      // {what}
  std::string_view counted;  // plural: {done} of {all}; {n} failed
};

// Create falls out of the switch to the last line, where both error keys are the same, since it
// has no counted wording.
KindKeys keys_for(FileOpKind kind) {
  switch (kind) {
    case FileOpKind::Pack:
    case FileOpKind::PackEncrypted:
      return {"stop.done.pack", "error.pack", "error.counted_pack"};
    case FileOpKind::Copy: return {"stop.done.copy", "error.copy", "error.counted_copy"};
    case FileOpKind::Move: return {"stop.done.move", "error.move", "error.counted_move"};
    case FileOpKind::Extract: return {"stop.done.extract", "error.extract", "error.counted_extract"};
    case FileOpKind::Trash: return {"stop.done.trash", "error.trash", "error.counted_trash"};
    case FileOpKind::Delete: return {"stop.done.delete", "error.delete", "error.counted_delete"};
    case FileOpKind::Create: break;
  }
  return {"stop.stopped", "error.create", "error.create"};
}

// Serves the counts passed as named arguments; the number that selects the plural form goes to
// Message::plural as it is.
std::string count_text(std::uint64_t n) { return localize_digits(std::to_string(n)); }

}  // namespace

Message stop_summary_message(FileOpKind kind, std::uint64_t done, std::uint64_t total) {
  if (kind == FileOpKind::Create) return Message("stop.stopped");
  return Message::plural(std::string(keys_for(kind).stop), done, {{"all", count_text(total)}});
}

Message file_operation_error_message(FileOpKind kind, std::string_view what, std::uint64_t total,
                                     std::uint64_t failed, std::optional<std::uint64_t> done) {
  // The numbers are unsigned: without this limit, `total - failed` below would wrap to a huge
  // count when `failed` is the larger.
  failed = std::min(failed, total);
  const KindKeys keys = keys_for(kind);
  // With total 10 and failed 3, at most 7 can have succeeded: a `done` of 9 is shown as 7, a
  // `done` of 5 stays 5, and no `done` gives 7.
  if (total >= 2 && kind != FileOpKind::Create) {
    // Every kind, pack included, counts what did succeed.
    const std::uint64_t succeeded = std::min(done.value_or(total - failed), total - failed);
    return Message::plural(std::string(keys.counted), failed,
                           {{"done", count_text(succeeded)}, {"all", count_text(total)}});
  }
  return Message(std::string(keys.one), {{"what", std::string(what)}});
}

Result<std::vector<std::pair<std::string, std::filesystem::path>>> collect_pack_members(
    const std::vector<std::filesystem::path>& items) {
  std::vector<std::pair<std::string, std::filesystem::path>> members;
  members.reserve(items.size());
  for (const std::filesystem::path& item : items) {
    // The last component, with separators and "." components passed over.
    std::string_view text = item.native();
    std::string_view last;
    std::size_t pos = 0;
    // For "a/./docs/" the parts are "a", "." and "docs", so `last` ends as "docs". When no slash
    // is left, `pos` becomes one past the size, which ends the loop.
    while (pos < text.size()) {
      std::size_t end = text.find('/', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(pos, end - pos);
      if (!part.empty() && part != ".") last = part;
      pos = end + 1;
    }
    if (last.empty() || last == "..")
      return Error::io(IoKind::InvalidInput, Message("fileops.nothing_to_add"));
    // Names are not compared with each other: "a/x" and "b/x" both give "x".
    members.emplace_back(to_valid_utf8(last), item);
  }
  return members;
}

}  // namespace quendral
