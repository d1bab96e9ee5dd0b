#include "core/vcs/git_status.h"

#include <vector>

#include "core/base/utf8.h"
#include "core/vcs/git_command.h"
#include "core/vcs/git_operation.h"
#include "core/vcs/plain_repository.h"
#include "core/vcs/porcelain_status.h"

namespace quendral::vcs {
namespace fs = std::filesystem;

CoalescedRuns::Output CoalescedRuns::output_of(const std::string& key, const Run& run) {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = records_[key].started + 1;
  while (true) {
    Record& record = records_[key];
    if (record.finished >= target) return record.result;
    if (record.started == record.finished) {
      record.started = target;
      lock.unlock();
      std::optional<std::string> output;
      try {
        output = run();
      } catch (...) {
        output.reset();
      }
      Output result = output ? std::make_shared<const std::string>(std::move(*output)) : nullptr;
      lock.lock();
      Record& done = records_[key];
      done.finished = target;
      done.result = result;
      done.has_result = true;
      lock.unlock();
      finished_.notify_all();
      return result;
    }
    finished_.wait(lock);
  }
}

CoalescedRuns& status_runs() {
  static CoalescedRuns runs;
  return runs;
}

namespace {

std::vector<std::string> first_lines(const std::string& text, std::size_t count) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (lines.size() < count && at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

std::optional<fs::path> canonical_of(const fs::path& path) {
  std::error_code ec;
  fs::path out = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return out;
}

// Where git finds the repository of a folder: the work tree, the git folder
// and the common git folder (relative to the folder), as rev-parse prints
// them; with the overrides of the filters its configuration defines.
struct RepositoryPlaces {
  fs::path top;
  fs::path git_dir;
  fs::path common_dir;
  std::vector<ConfigOverride> overrides;
};

std::optional<RepositoryPlaces> repository_places(const fs::path& folder) {
  // A plain repository is found by looking, without starting git twice.
  if (std::optional<PlainRepository> plain = find_plain_repository(folder))
    return RepositoryPlaces{plain->top, plain->git_dir, plain->common_dir, {}};
  // The filter query runs beside rev-parse: the status run needs it, and
  // starting it only afterwards would add its time to every status.
  FilterQuery filters(folder);
  // git_query_command and git_command_in_repo find the git store of a
  // Jujutsu repository that keeps it inside ".jj".
  std::optional<std::string> where = run_git_stdout(
      git_query_command(folder), {"rev-parse", "--show-toplevel", "--absolute-git-dir", "--git-common-dir"});
  if (!where) return std::nullopt;
  const std::vector<std::string> lines = first_lines(to_valid_utf8(*where), 3);
  if (lines.size() < 3) return std::nullopt;
  return RepositoryPlaces{lines[0], lines[1], lines[2], filters.overrides()};
}

}  // namespace

std::optional<WorkTreeStatus> git_status(const fs::path& folder) {
  std::optional<RepositoryPlaces> places = repository_places(folder);
  if (!places) return std::nullopt;
  const fs::path& top = places->top;

  CoalescedRuns::Output output = status_runs().output_of(top.lexically_normal().string(), [&] {
    return run_git_stdout(git_command_in_repo(folder, places->overrides),
                          {"status", "--porcelain=v2", "--branch", "--show-stash", "-z", "-unormal",
                           "--ignored=matching", "--ignore-submodules=dirty"});
  });
  if (!output) return std::nullopt;

  WorkTreeStatus status = parse_git_status(top, is_valid_utf8(*output) ? *output : to_valid_utf8(*output));
  status.vcs = "git";
  status.git_dir = places->git_dir;
  status.common_dir = folder / places->common_dir;
  const std::optional<fs::path> own = canonical_of(status.git_dir);
  const std::optional<fs::path> common = canonical_of(status.common_dir);
  if (!(own && common && *own == *common)) {
    const fs::path name = top.filename();
    if (!name.empty()) status.worktree = to_valid_utf8(name.string());
  }
  status.operation = git_operation_in_progress(status.git_dir);
  return status;
}

}  // namespace quendral::vcs
