#include "core/places/archive_places.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "core/base/stop.h"
#include "core/base/try.h"
#include "core/places/archive_place.h"
#include "core/places/place_refusals.h"
#include "core/places/read_folder.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

bool exists_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool exists_itself(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool is_folder_followed(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// True when the folder could be read and holds nothing: no name in it can
// be taken, which one look at it tells for any number of names.
bool holds_nothing(const fs::path& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  bool empty = true;
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  if (errno != 0) empty = false;
  ::closedir(dir);
  return empty;
}

// The text of a member's name before its last "/": the folder it lies in.
std::string_view folder_of_member(std::string_view member) {
  const std::size_t slash = member.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : member.substr(0, slash);
}

}  // namespace

bool ArchivePlaces::contains(const fs::path& path) const {
  return archive_place_of(path).has_value() || split_archive_path(path).has_value();
}

PlaceClass ArchivePlaces::classify(const fs::path& path) const {
  auto split = split_archive_path(path);
  if (!split) return PlaceClass::Archive;
  if (archive_is_read_only(*this, split->archive)) return PlaceClass::ReadOnlyArchive;
  if (continues_into_nested_archive(split->archive, split->member)) return PlaceClass::ReadOnlyArchive;
  return PlaceClass::Archive;
}

std::optional<PlaceSummary> ArchivePlaces::examine(const fs::path& folder) const {
  auto split = split_archive_path(folder);
  if (!split) return std::nullopt;
  // The root of an archive inside an archive is as read-only as its folders.
  if (classify(folder) != PlaceClass::ReadOnlyArchive && !opens_nested_archive(split->archive, split->member))
    return std::nullopt;
  PlaceSummary summary;
  summary.path = folder.string();
  summary.kind = PlaceKind::Archive;
  summary.read_only = true;
  summary.image_name = container_image_name(split->archive);
  return summary;
}

std::optional<std::string> ArchivePlaces::read_only_reason(const fs::path& path) const {
  if (auto split = split_archive_path(path); split && archive_is_read_only(*this, split->archive))
    return "disk_image.read_only";
  if (auto place = archive_place_of(path)) {
    if (archive_naming(place->archive.filename().native()) == ArchiveNaming::ReadOnly) return "disk_image.read_only";
    if (place->nested) return "archive.nested_read_only";
  }
  return std::nullopt;
}

Status ArchivePlaces::refuse_write(const fs::path& path) const {
  if (exists_followed(path)) return {};
  auto split = split_archive_path(path);
  if (!split) return {};
  if (!split->member.empty() && archive_is_read_only(*this, split->archive))
    return read_only_refusal("disk_image.read_only");
  if (continues_into_nested_archive(split->archive, split->member))
    return read_only_refusal("archive.nested_read_only");
  return {};
}

std::optional<std::string_view> plain_member_of(const fs::path& archive, const fs::path& path) {
  const std::string& whole = path.native();
  const std::string& at = archive.native();
  if (at.empty() || at.back() == '/' || whole.size() <= at.size() + 1 || !whole.starts_with(at) ||
      whole[at.size()] != '/')
    return std::nullopt;
  const std::string_view member = std::string_view(whole).substr(at.size() + 1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t slash = member.find('/', from);
    const std::string_view piece = member.substr(from, slash == std::string_view::npos ? slash : slash - from);
    if (piece.empty() || piece == "." || piece == "..") return std::nullopt;
    if (slash == std::string_view::npos) break;
    from = slash + 1;
  }
  return member;
}

Result<ArchivePlaces::PlannedCopy> ArchivePlaces::plan_copy_out(const fs::path& source) const {
  auto place = split_archive_path(source);
  if (!place) return place_not_ready(source);
  return plan_copy_out(*place);
}

Result<ArchivePlaces::PlannedCopy> ArchivePlaces::plan_copy_out(const ArchivePath& place) const {
  const std::size_t slash = place.member.rfind('/');
  const std::string name = slash == std::string::npos ? place.member : place.member.substr(slash + 1);
  if (name.empty()) return Error::io(IoKind::InvalidInput, Message("fileops.nothing_to_copy"));
  // A member that is an archive itself is copied as the file it is.
  ArchivePath inner = TRY(resolve_nested_archive_path(place, false));
  return PlannedCopy{std::move(inner.archive), MemberCopy{std::move(inner.member), {}}};
}

Result<std::vector<std::string>> ArchivePlaces::member_file_names(const fs::path&,
                                                                  const std::vector<std::string>& members) const {
  std::vector<std::string> names;
  for (const std::string& member : members) {
    const std::size_t slash = member.rfind('/');
    names.push_back(slash == std::string::npos ? member : member.substr(slash + 1));
  }
  return names;
}

std::vector<ArchivePlaces::Refused> ArchivePlaces::aim_copies(const fs::path& archive, std::vector<MemberCopy>& copies,
                                                              const fs::path& destination) const {
  std::vector<Refused> refused;
  const bool into_folder = is_folder_followed(destination);
  std::vector<std::string> names;
  if (into_folder) {
    std::vector<std::string> members;
    members.reserve(copies.size());
    for (const MemberCopy& c : copies) members.push_back(c.member);
    auto found = member_file_names(archive, members);
    if (!found) {
      for (std::size_t i = 0; i < copies.size(); ++i) refused.push_back(Refused{i, found.error()});
      return refused;
    }
    names = std::move(*found);
  }
  // Many copies into an empty folder need no look at each name.
  const bool all_free = into_folder && copies.size() > 1 && holds_nothing(destination);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    // Put together as text and split into its pieces once, as a listing
    // makes its entries' paths.
    fs::path target = into_folder && i < names.size() ? fs::path(join_entry_path(destination.native(), names[i]))
                                                      : destination;
    if (!all_free && exists_itself(target))
      refused.push_back(
          Refused{i, Error::io(IoKind::AlreadyExists, Message("fileops.exists", {{"path", target.string()}}))});
    else
      copies[i].target = std::move(target);
  }
  return refused;
}

Result<fs::path> ArchivePlaces::copy_out(const fs::path& source, const fs::path& destination,
                                         const std::optional<std::string>& password, bool for_move) const {
  const PlannedCopy plan = TRY(plan_copy_out(source));
  std::vector<MemberCopy> copies{plan.copy};
  if (auto refused = aim_copies(plan.archive, copies, destination); !refused.empty())
    return std::move(refused.front().error);
  const auto pw = archive_password_for(plan.archive, password);
  TRY(extract_member(plan.archive, copies.front().member, copies.front().target, pw, for_move));
  return copies.front().target;
}

std::vector<std::optional<Status>> ArchivePlaces::extract_members(const fs::path& archive,
                                                                  std::vector<MemberCopy>& copies,
                                                                  const std::optional<std::string>& password) const {
  std::vector<std::optional<Status>> out(copies.size());
  for (std::size_t i = 0; i < copies.size() && !stop_requested(); ++i)
    out[i] = extract_member(archive, copies[i].member, copies[i].target, password, false);
  return out;
}

std::vector<std::optional<Result<fs::path>>> ArchivePlaces::copy_out_all(const std::vector<fs::path>& sources,
                                                                         const fs::path& destination,
                                                                         const std::optional<std::string>& password,
                                                                         std::vector<fs::path>& targets,
                                                                         std::vector<std::optional<MadeFile>>& made) const {
  std::vector<std::optional<Result<fs::path>>> out(sources.size());
  targets.assign(sources.size(), fs::path());
  made.assign(sources.size(), std::nullopt);
  // The members of each archive they come out of, in the order met, go
  // out together.
  struct Group {
    fs::path archive;
    std::vector<MemberCopy> copies;
    std::vector<std::size_t> items;
  };
  std::vector<Group> groups;
  // The archive the last source was split at: the sources that follow in
  // it are split by their text.
  std::optional<fs::path> split_at;
  // The group of that archive, once a member of it came out of it as it
  // is, and the folder in it that member lay in: whether a member lies in
  // an archive inside this one is told by its folder alone, so the members
  // of the same folder (a selection, the common case) join the group with
  // no path copied and nothing asked again.
  constexpr std::size_t kNoGroup = static_cast<std::size_t>(-1);
  std::size_t plain_group = kNoGroup;
  std::string plain_folder;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::optional<ArchivePath> place;
    if (split_at)
      if (auto member = plain_member_of(*split_at, sources[i])) {
        if (plain_group != kNoGroup && folder_of_member(*member) == plain_folder) {
          groups[plain_group].copies.push_back(MemberCopy{std::string(*member), {}});
          groups[plain_group].items.push_back(i);
          continue;
        }
        place = ArchivePath{*split_at, std::string(*member)};
      }
    if (!place) place = split_archive_path(sources[i]);
    if (place) split_at = place->archive;
    plain_group = kNoGroup;
    auto plan = place ? plan_copy_out(*place) : Result<PlannedCopy>(place_not_ready(sources[i]));
    if (!plan) {
      out[i] = std::move(plan).error();
      continue;
    }
    // The same text is the same archive, told without comparing piece by piece.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
      return g.archive.native() == plan->archive.native() || g.archive == plan->archive;
    });
    if (group == groups.end()) {
      group = groups.insert(groups.end(), Group{plan->archive, {}, {}});
      // A selection is mostly of one archive: the first has room for all.
      if (groups.size() == 1) {
        group->copies.reserve(sources.size() - i);
        group->items.reserve(sources.size() - i);
      }
    }
    if (plan->archive.native() == place->archive.native() && plan->copy.member == place->member) {
      plain_group = static_cast<std::size_t>(group - groups.begin());
      plain_folder.assign(folder_of_member(place->member));
    }
    group->copies.push_back(std::move(plan->copy));
    group->items.push_back(i);
  }
  for (Group& g : groups) {
    if (stop_requested()) break;
    // Those whose target is taken already are answered now, and the rest
    // close up in place.
    std::vector<Refused> refused = aim_copies(g.archive, g.copies, destination);
    if (!refused.empty()) {
      std::size_t kept = 0;
      auto next_refused = refused.begin();
      for (std::size_t k = 0; k < g.items.size(); ++k) {
        if (next_refused != refused.end() && next_refused->index == k) {
          out[g.items[k]] = std::move(next_refused->error);
          ++next_refused;
          continue;
        }
        if (kept != k) {
          g.copies[kept] = std::move(g.copies[k]);
          g.items[kept] = g.items[k];
        }
        ++kept;
      }
      g.copies.resize(kept);
      g.items.resize(kept);
    }
    if (g.copies.empty()) continue;
    const auto pw = archive_password_for(g.archive, password);
    std::vector<std::optional<Status>> done = extract_members(g.archive, g.copies, pw);
    for (std::size_t k = 0; k < g.items.size(); ++k) {
      const std::size_t item = g.items[k];
      if (k < done.size() && done[k] && *done[k]) {
        out[item] = std::move(g.copies[k].target);
        made[item] = g.copies[k].made;
        continue;
      }
      // What a stop or a failure may leave standing at the target.
      if (k < done.size() && done[k]) out[item] = std::move(*done[k]).error();
      targets[item] = std::move(g.copies[k].target);
    }
  }
  return out;
}

std::optional<ArchivePath> ArchivePlaces::split_archive_path(const fs::path& path) const {
  // A regular file with an archive's kind splits the path there; any other
  // existing thing makes the path a plain one.
  std::vector<std::string> rest;
  fs::path at = path;
  for (;;) {
    struct stat st {};
    if (::stat(at.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode))) {
      if (S_ISDIR(st.st_mode) || !archive_kind_of(at)) return std::nullopt;
      std::string member;
      for (auto it = rest.rbegin(); it != rest.rend(); ++it) {
        if (!member.empty()) member += '/';
        member += *it;
      }
      return ArchivePath{at, member};
    }
    // A trailing separator or a "." at the end names the same place.
    while (!at.empty() && (at.filename().empty() || at.filename() == ".") && at != at.root_path())
      at = at.parent_path();
    const fs::path name = at.filename();
    if (name.empty() || name == "..") return std::nullopt;
    fs::path up = at.parent_path();
    if (up == at || up.empty()) return std::nullopt;
    rest.push_back(name.native());
    at = std::move(up);
  }
}

std::optional<ArchiveKind> ArchivePlaces::archive_kind_of(const fs::path& path) const {
  return quendral::archive_kind_of(path);
}

ArchiveOpening ArchivePlaces::opening_by_name(const fs::path& path) const {
  return archive_kind_by_name(path) ? ArchiveOpening::Opens : ArchiveOpening::No;
}

}  // namespace quendral
