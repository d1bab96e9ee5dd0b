/*
 * Answers for history, branch and worktree places: whether a path belongs to them, how it is
 * classed, listed and summarised, why it cannot be written, and how an item is copied out of a
 * commit. Containment goes by the words in the path alone, while the other answers mostly parse
 * the path, which also looks at the disk. Copying runs from copy_out through the member
 * parse_history_location to write_item, which leaves the writing to the version control backend.
 * The only state is words_, which turns messages into text.
 */
#include "core/history/history_places.h"

#include <sys/stat.h>

#include <limits>

#include "core/base/path_prefix.h"
#include "core/config/glyphs.h"
#include "core/fs/copy_engine.h"
#include "core/fs/item_operations.h"
#include "core/fs/path_facts.h"
#include "core/history/history_paths.h"
#include "core/history/place_listing.h"
#include "core/places/place_refusals.h"
#include "core/vcs/detect_vcs.h"
#include "core/vcs/status_line.h"

namespace quendral::history {
namespace fs = std::filesystem;

namespace {

// Looks at names only, so it also holds for a real entry called "@history"; callers that need a
// true place have to parse the path as well.
bool names_history_place(const fs::path& path) {
  return has_component(path, "@history") || has_component(path, "@upstream") || has_component(path, "@branches") ||
         has_component(path, "@worktrees");
}

// The upstream line and the last-fetch line of the repository's facts (the
// ones the status line shows under ".."), joined: what the foot of a history
// against upstream says. None when the repository gives no status, or its
// system has no upstream.
std::optional<std::string> upstream_facts(const vcs::Vcs& backend, const fs::path& repo, const PlaceWords& words) {
  std::optional<vcs::WorkTreeStatus> status = backend.status(repo);
  if (!status) return std::nullopt;
  // Only the lines after the status line are read: the glyphs show in none.
  const std::vector<vcs::TextPieces> lines = vcs::git_facts(vcs::repo_facts(*status, nerd_glyphs()));
  if (lines.size() < 3) return std::nullopt;
  // Without a words function the message keys themselves stand in for the text.
  return vcs::joined_fact_lines(lines, 1, 3, [&](const Message& m) { return words ? words(m) : m.key; });
}

PlaceSummary history_summary(const vcs::HistoryLocation& location, const PlaceWords& words) {
  PlaceSummary summary;
  summary.kind = PlaceKind::History;
  switch (location.place) {
    case HistoryPlace::History: summary.view = HistoryView::History; break;
    case HistoryPlace::Branches: summary.view = HistoryView::Branches; break;
    case HistoryPlace::Worktrees: summary.view = HistoryView::Worktrees; break;
  }
  switch (location.scope) {
    case HistoryScope::Branch: summary.scope = quendral::HistoryScope::ThisBranch; break;
    case HistoryScope::All: summary.scope = quendral::HistoryScope::AllBranches; break;
    case HistoryScope::Upstream: summary.scope = quendral::HistoryScope::AgainstUpstream; break;
  }
  const vcs::Vcs& backend = vcs::detect_vcs(location.repo_dir);
  summary.working_copy_only = backend.name() != "git";
  // A named commit takes precedence: the upstream facts, which need a status of the whole
  // repository, are read only for the list itself.
  if (location.commit)
    summary.commit = backend.resolve_rev(location.repo_dir, *location.commit);
  else if (location.scope == HistoryScope::Upstream)
    summary.facts = upstream_facts(backend, location.repo_dir, words);
  return summary;
}

// The name a history item is copied under.
std::string copy_name(const quendral::HistoryLocation& location) {
  const std::size_t slash = location.inner.rfind('/');
  std::string name = slash == std::string::npos ? location.inner : location.inner.substr(slash + 1);
  if (!name.empty()) return name;
  std::string repo = quendral::last_name(location.repository).value_or("commit");
  return repo + "-" + location.commit->substr(0, 7);
}

}  // namespace

bool HistoryPlaces::contains(const fs::path& path) const { return names_history_place(path); }

// An "@branches" path counts as Branches until it has a path inside a commit; from there on it is
// History.
PlaceClass HistoryPlaces::classify(const fs::path& path) const {
  if (auto location = parse_history_location(path))
    return location->place == "@branches" && location->inner.empty() ? PlaceClass::Branches : PlaceClass::History;
  // For a path that does not parse, the last component alone decides. History is the fallback for
  // everything else, so this does not tell whether the path belongs here.
  return path.filename() == "@branches" ? PlaceClass::Branches : PlaceClass::History;
}

Result<std::vector<FolderEntry>> HistoryPlaces::list(const fs::path& folder, bool show_hidden) const {
  ListingRequest request;
  request.show_hidden = show_hidden;
  request.words = words_;
  Result<PlaceListing> listing = list_read_only_place(folder, request);
  if (!listing) return std::move(listing).error();
  return std::move(listing->entries);
}

std::optional<PlaceSummary> HistoryPlaces::examine(const fs::path& folder) const {
  if (!contains(folder)) return std::nullopt;
  // Qualified because the member function of the same name hides the free one and returns a type
  // without the scope that the summary needs.
  std::optional<vcs::HistoryLocation> location = history::parse_history_location(folder);
  if (!location) return std::nullopt;
  return history_summary(*location, words_);
}

std::optional<std::string> HistoryPlaces::read_only_reason(const fs::path& path) const {
  if (contains(path)) return "history.read_only";
  return std::nullopt;
}

Status HistoryPlaces::refuse_write(const fs::path& path) const {
  struct stat st {};
  // The refusal needs stat to fail: a real entry with a reserved name stays writable, even though
  // contains accepts it. An empty Status means no objection.
  if (::stat(path.c_str(), &st) != 0 && parse_history_location(path)) return read_only_refusal("history.read_only");
  return {};
}

// Copies one item of a commit. Copying "/r/@history/abcd1234/src/a.c" to an existing folder "/tmp"
// creates "/tmp/a.c"; a destination that is not a folder is itself the new name. The two unnamed
// parameters have no effect here.
Result<fs::path> HistoryPlaces::copy_out(const fs::path& source, const fs::path& destination,
                                         const std::optional<std::string>&, bool) const {
  std::optional<quendral::HistoryLocation> location = parse_history_location(source);
  if (!location) return place_not_ready(source);
  if (!location->commit) return fs_error(IoKind::InvalidInput, Message("history.pick_commit"));
  const std::string name = copy_name(*location);
  const fs::path target = is_folder(destination) ? destination / name : destination;
  // Besides protecting an existing target, this check is what allows the cleanup below: whatever
  // stands there after a failed write was not there before it.
  if (stands(target)) return err_exists(target);
  if (auto s = write_item(*location, target); !s) {
    // Whatever was written goes again.
    if (stands(target)) (void)remove_tree(target);
    return std::move(s).error();
  }
  return target;
}

// Converts the parsed location to the type used outside the history code, with the place as its
// reserved word. Base and scope are not carried over; for the history of a file, repository is the
// folder that holds the file.
std::optional<quendral::HistoryLocation> HistoryPlaces::parse_history_location(const fs::path& path) const {
  std::optional<vcs::HistoryLocation> parsed = history::parse_history_location(path);
  if (!parsed) return std::nullopt;
  quendral::HistoryLocation out;
  out.repository = parsed->repo_dir;
  switch (parsed->place) {
    case HistoryPlace::History: out.place = "@history"; break;
    case HistoryPlace::Branches: out.place = "@branches"; break;
    case HistoryPlace::Worktrees: out.place = "@worktrees"; break;
  }
  out.inner = parsed->inner;
  out.commit = parsed->commit;
  return out;
}

// Builds a fresh vcs location from the converted one, with the repository as base and with place
// and scope left at their defaults. The commit is tested again, since this can be called without
// copy_out.
Status HistoryPlaces::write_item(const quendral::HistoryLocation& location, const fs::path& target) const {
  if (!location.commit) return place_not_ready(location.repository);
  vcs::HistoryLocation at;
  at.base = location.repository;
  at.repo_dir = location.repository;
  at.inner = location.inner;
  at.commit = location.commit;
  const vcs::Vcs& backend = vcs::detect_vcs(location.repository);
  // A local repository's copy is bounded by the commit itself.
  return backend.copy_out(at, *location.commit, target, std::numeric_limits<std::uint64_t>::max());
}

// Takes words by value and moves it into the provider, which then owns its copy.
std::shared_ptr<const PlaceProvider> history_places(PlaceWords words) {
  return std::make_shared<HistoryPlaces>(std::move(words));
}

// Accepts a history list in any scope, but no commit inside it and no branch or worktree list; for
// those it returns none before anything is listed. The full list is still returned at the end, in
// addition to the rows handed to first_rows.
std::optional<Result<std::vector<FolderEntry>>> list_history_sending_first_rows(
    const fs::path& path, bool show_hidden, std::size_t count,
    const std::function<void(std::vector<FolderEntry>)>& first_rows, const PlaceWords& words) {
  std::optional<vcs::HistoryLocation> location = history::parse_history_location(path);
  if (!location || location->commit || location->place != HistoryPlace::History) return std::nullopt;
  ListingRequest request;
  request.show_hidden = show_hidden;
  request.words = words;
  request.ahead_count = count;
  request.ahead = first_rows;
  Result<PlaceListing> listing = list_read_only_place(path, request);
  if (!listing) return Result<std::vector<FolderEntry>>(std::move(listing).error());
  return Result<std::vector<FolderEntry>>(std::move(listing->entries));
}

}  // namespace quendral::history
