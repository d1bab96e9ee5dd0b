#pragma once
// The small steps out of which making one folder like another, and taking
// that back, are built. Every step reaches an entry by one name inside an
// open folder, never follows a link in that name, and checks the entry
// against what was recorded of it before it changes anything. Nothing is
// ever put over an existing name: a taken name is the refusal
// "sync.taken"; a changed entry "pinned.changed"; a link where a folder
// is wanted "pinned.link". Other failures are the system's errors.
//
// The caller owns every descriptor it passes and gets back.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/result.h"
#include "core/fs/entry_identity.h"
#include "core/fs/pinned_dir.h"

namespace quendral {

// The folder at `path`, every link on the way followed (the path is made
// canonical first), opened without following a link.
Result<PinnedFd> pin_root_dir(const std::filesystem::path& path);

// The folder `name` inside `parent`; it must have the identity of
// `expected` and, unless `identity_only`, its change time too.
Result<PinnedFd> open_child_dir_pinned(int parent, std::string_view name, const EntryIdentity& expected,
                                       bool identity_only);

// The names inside the folder, "." and ".." left out, in byte order. The
// descriptor itself is neither moved nor closed.
Result<std::vector<std::string>> read_dir_names(int dir);

// A new empty folder of mode 0700, owned by this user, opened.
Result<PinnedFd> make_private_dir(int parent, std::string_view name);

// A new symbolic link to `target`; its facts.
Result<EntryFacts> make_link_checked(int dir, std::string_view name, std::string_view target);

// The target of the link `name`, which must be unchanged against `expected`
// before and after the read. Targets of 4096 bytes or more are refused.
Result<std::string> read_link_checked(int dir, std::string_view name, const EntryIdentity& expected);

// Renames when nothing answers to the target name.
Status rename_if_free(int from_dir, std::string_view from, int to_dir, std::string_view to);

// Moves the entry `from` (still the `expected` one: the same identity, and
// unless `identity_only` the same change time) to the free name `to`.
Status sync_place_entry(int from_dir, std::string_view from, const EntryIdentity& expected, bool identity_only,
                        int to_dir, std::string_view to);

// Removes the entry while it is still the one recorded: the same identity
// and kind, and for anything but a folder the same size and modification
// time. A folder goes only when empty.
Status remove_pinned_entry(int dir, std::string_view name, const EntryFacts& expected);

// Whether the folder no longer lies in `expected_parent`.
bool folder_moved_away(int dir, int expected_parent);

}  // namespace quendral
