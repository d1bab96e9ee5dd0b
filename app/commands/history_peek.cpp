/*
 * Opens a file of a repository's history in the viewer by way of a copy. view_history_file checks
 * the path and starts a job; the worker reads the copy and sends one PeekedFile, which on_final
 * turns into a viewer command or an error on the status line.
 */
#include "app/commands/history_peek.h"

#include <sys/stat.h>

#include <memory>
#include <optional>
#include <utility>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/history/panel_repo_info.h"
#include "core/i18n/render.h"
#include "core/places/place_registry.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The worker fills exactly one of the two.
struct PeekedFile {
  std::optional<fs::path> copy;
  std::optional<Error> error;
};
bool is_final_event(const PeekedFile&) { return true; }

class HistoryPeekJob final : public ChannelJob<PeekedFile> {
 public:
  HistoryPeekJob(std::string label, fs::path path) : ChannelJob(JobTraits{}, std::move(label)), path_(std::move(path)) {}

 protected:
  void on_final(App& app, PeekedFile peeked) override {
    if (peeked.copy)
      view_copy_command(app, *peeked.copy, path_);
    else if (peeked.error)
      app.input().status_line = render(*peeked.error);
  }

 private:
  fs::path path_;  // the file in the history
};

}  // namespace

bool view_history_file(App& app, const fs::path& path) {
  // A folder on disk that happens to carry a place's name is an ordinary one.
  struct stat st {};
  // lstat does not follow links, so even a dangling link of that name counts as being on disk.
  if (!in_history_place(path) || ::lstat(path.c_str(), &st) == 0) return false;
  std::string label = "\"" + to_valid_utf8(path.filename().native()) + "\"";
  // The worker captures its own copy of the path, as the caller's reference may end before it
  // runs.
  app.jobs().start(std::make_unique<HistoryPeekJob>(std::move(label), path), [path](Sender<PeekedFile> sender) {
    PeekedFile out;
    Result<fs::path> copy = history::peek_history_file(path);
    if (copy)
      out.copy = std::move(*copy);
    else
      out.error = std::move(copy).error();
    sender.send(std::move(out));
  });
  return true;
}

}  // namespace quendral
