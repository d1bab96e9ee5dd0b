#include "core/replace/replace_walk.h"

#include <dirent.h>
#include <unistd.h>

#include <string_view>
#include <utility>

#include "core/base/error.h"
#include "core/base/try.h"
#include "core/base/message.h"
#include "core/fs/file_flags.h"
#include "core/fs/replace_backups.h"
#include "core/platform/file_extras.h"
#include "core/replace/replace_text.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool is_vcs_folder(std::string_view name) {
  return name == ".git" || name == ".svn" || name == ".hg" || name == ".jj" || name == "_darcs";
}

Error too_big(std::uint64_t size) { return Error::message("replace.too_big", {message_arg("size", size_message(size))}); }

}  // namespace

std::filesystem::path ReplaceWalkEntry::path() const {
  if (!trail) return item;
  std::string text;
  path_text(text);
  return fs::path(std::move(text));
}

void ReplaceWalkEntry::path_text(std::string& out) const {
  if (!trail) {
    out.assign(item.native());
    return;
  }
  out.reserve(trail->prefix.size() + name.size());
  out.assign(trail->prefix);
  out.append(name);
}

std::vector<ReplaceWalkEntry> replace_walk_stack(const std::vector<fs::path>& items) {
  std::vector<ReplaceWalkEntry> stack;
  stack.reserve(items.size());
  for (auto it = items.rbegin(); it != items.rend(); ++it) stack.push_back(ReplaceWalkEntry{*it, std::nullopt, {}, 0, nullptr});
  return stack;
}

Status pin_walk_entry(ReplaceWalkEntry& entry) {
  if (entry.dir) return {};
  auto start = TRY(pin_parent_dir(entry.item));
  entry.dir = start.dir;
  entry.name = start.name;
  return {};
}

bool replace_walk_skips(const ReplaceWalkEntry& entry, EntryKind kind) {
  if (kind == EntryKind::Folder && is_vcs_folder(entry.name)) return true;
  return entry.depth > 0 && is_program_work_name(entry.name);
}

Status push_folder_entries(std::vector<ReplaceWalkEntry>& stack, const ReplaceWalkEntry& entry,
                           const EntryIdentity& id) {
  fs::path path = entry.path();
  auto listing = TRY(list_pinned_dir(*entry.dir, entry.name, id.dev, id.ino, path.string()));
  // The folder's path joined with "" ends in exactly the separator that
  // joining it with a name puts in between.
  std::string prefix = (path / "").native();
  auto trail = std::make_shared<const ReplaceFolderTrail>(
      ReplaceFolderTrail{id, std::move(path), std::move(prefix), entry.trail});
  stack.reserve(stack.size() + listing.names.size());
  for (auto it = listing.names.rbegin(); it != listing.names.rend(); ++it)
    stack.push_back(ReplaceWalkEntry{{}, listing.dir, std::move(it->first), entry.depth + 1, trail,
                                     it->second == DT_REG});
  return {};
}

Result<OpenedEntry> open_walk_file(const ReplaceWalkEntry& entry, const EntryFacts* looked) {
  // Looked at just now, opening it checks that it is still the one looked
  // at, with no second look; listed as a file, it is looked at only open.
  if (looked != nullptr) return open_looked_entry(*entry.dir, entry.name, *looked);
  return open_listed_file(*entry.dir, entry.name);
}

Result<ReplaceCandidate> read_replace_candidate(OpenedEntry opened) {
  const EntryFacts& facts = opened.facts;
  if (facts.kind == EntryKind::Folder) return Error::message("replace.binary");
  if (facts.nlink > 1) return Error::message("pinned.hard_link");
  if ((facts.perm & 06000) != 0) return Error::message("pinned.setid");
  if (facts.size > kReplaceTextMax) return too_big(facts.size);
  if ((facts.flags & ~(kFlagNodump | kFlagUarch | kFlagHidden)) != 0) return Error::message("pinned.extra");
  if (has_acl_or_extattrs(opened.fd.get())) return Error::message("pinned.extra");
  // Written back, another user's file would become the user's own.
  if (facts.uid != effective_uid()) return Error::message("pinned.not_yours");
  ReplaceCandidate out;
  out.facts = facts;
  out.bytes.resize(static_cast<std::size_t>(facts.size) + 1);
  // A read that stops at the size the file's status gave has met its end;
  // only a file that grew since is read on.
  std::size_t got = TRY(read_up_to_size(opened.fd.get(), out.bytes.data(), out.bytes.size(), facts.size));
  if (got < out.bytes.size()) {
    out.bytes.resize(got);
  } else {
    // It grew since it was looked at: read on to the limit.
    out.bytes.resize(kReplaceTextMax + 1);
    std::size_t more = TRY(read_full(opened.fd.get(), out.bytes.data() + got, out.bytes.size() - got));
    out.bytes.resize(got + more);
  }
  if (out.bytes.size() > kReplaceTextMax) return too_big(out.bytes.size());
  out.fd = std::move(opened.fd);
  return out;
}

}  // namespace quendral
