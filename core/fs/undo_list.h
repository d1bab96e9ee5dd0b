#pragma once
// The undo list and the checks an undo makes before it touches anything:
// whether what an operation left is still as it was left, whether a place
// is free, and how an entry is named in menus and messages.
//
// A problem text is the path shown as text, ": ", and the reason.

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/message.h"
#include "core/fs/undo_entry.h"

namespace quendral {

// The list keeps at most this many entries.
inline constexpr std::size_t kUndoListMax = 20;

// Keeps `entry` at the back of the list unless it has neither items nor
// extra folders; past the limit the oldest goes, its replace backups with it.
void push_undo_entry(std::deque<UndoEntry>& list, UndoEntry entry);

// "path: reason" ("undo.problem") with invalid bytes of the path replaced.
Message undo_problem(const std::filesystem::path& path, Message reason);
// The same with the reason the catalog key `key`.
Message undo_problem_key(const std::filesystem::path& path, std::string_view key);
// The problem of a replaced file left as it is, naming where the copy of
// its old bytes stays ("undo.problem_kept").
Message undo_problem_kept(const std::filesystem::path& path, Message reason, const std::filesystem::path& copy);
// The reason of an undo_problem, without its path; any other message as it is.
const Message& undo_problem_reason(const Message& problem);

// The last component when it is a normal name, else the whole path; always
// valid UTF-8.
std::string undo_file_name_text(const std::filesystem::path& path);

// Whether `to` of an item of kind copy, move, rename, pack or extract is
// still as the operation left it: nothing, or the problem text.
std::optional<Message> check_undo_source_unchanged(UndoKind kind, const UndoItem& item);

// Nothing when nothing stands at `path`, else the problem "undo.taken".
std::optional<Message> check_place_free(const std::filesystem::path& path);

// Whether the item's `from` can take it back: the item itself stands there,
// the place is free, or the same undo vacates it. On no the problem is added.
bool check_undo_target_free(const std::vector<std::filesystem::path>& vacated, std::vector<Message>& problems,
                            const UndoItem& item);

// The entry as menus and messages name it; empty for an entry without items.
Message describe_undo_entry(const UndoEntry& entry);

// The paths an entry touches: every `from` but a replace's backup, every
// `to` but the bin's empty one; for a sync also the folders below its target
// that it changed.
std::vector<std::filesystem::path> undo_entry_paths(const UndoEntry& entry);

// Removes the backups a replace entry kept (and their folders). The copies
// named in `kept` stay, and so do their backup folders, locked while this
// process runs. Failures are ignored; other kinds are left alone.
void drop_replace_undo_backups(const UndoEntry& entry, const std::vector<std::filesystem::path>& kept = {});

// One name exchange of a rename undo.
struct RenameStep {
  std::string current;
  std::string former;
};

// The temporary name of step `index` of a rename undo.
std::string rename_temp_name(std::size_t index);

// Puts the first `n` steps back from their temporary names under their
// current names in `folder`; failures are ignored.
void batch_rename_temp_names(std::size_t n, const std::filesystem::path& folder, const std::vector<RenameStep>& steps);

}  // namespace quendral
