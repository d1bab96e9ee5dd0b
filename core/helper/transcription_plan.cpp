/*
 * Expands files and folders into a flat list of recordings and adds up their lengths. A stack
 * takes the place of recursion: a folder taken off it puts its entries back on, and a regular file
 * is put to the caller's facts. What cannot be read is skipped without ending the walk.
 */
#include "core/helper/transcription_plan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace quendral::helper {
namespace {

// The entry names of a folder in ascending byte order; none when it cannot
// be listed.
std::optional<std::vector<std::string>> sorted_entries(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

RecordingFacts no_recordings_known() {
  return RecordingFacts{[](std::string_view) { return false; },
                        [](std::string_view) { return std::optional<std::uint64_t>(); }};
}

TranscriptionPlan queue_transcriptions(const std::vector<std::string>& paths, const RecordingFacts& facts) {
  TranscriptionPlan plan;
  std::vector<std::string> stack(paths.begin(), paths.end());
  while (!stack.empty()) {
    std::string path = std::move(stack.back());
    stack.pop_back();
    struct stat st {};
    // lstat does not follow links, so a link to a folder further up cannot send the walk in
    // circles.
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISREG(st.st_mode)) {
      // The limit is tested first: once it is reached, no further file is put to the facts, though
      // the walk still runs to its end.
      if (plan.files.size() >= kMostPlannedRecordings || !facts.is_recording(path)) continue;
      if (const auto seconds = facts.duration(path)) {
        const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - plan.length;
        plan.length += std::min(*seconds, room);
      } else {
        ++plan.unknown;
      }
      plan.files.push_back(std::move(path));
    } else if (S_ISDIR(st.st_mode)) {
      auto names = sorted_entries(path);
      if (!names) continue;
      const std::string prefix = path.ends_with('/') ? path : path + "/";
      // Pushed in reverse, since the last one pushed is taken first: with a and b, b goes on
      // before a.
      for (auto it = names->rbegin(); it != names->rend(); ++it) stack.push_back(prefix + *it);
    }
  }
  return plan;
}

}  // namespace quendral::helper
