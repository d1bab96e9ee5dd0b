#include "app/commands/file_facts_view.h"

#include <sys/stat.h>

#include <memory>
#include <utility>

#include "app/commands/view_or_edit.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/view_edit.h"
#include "core/base/stop.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/pictures/file_facts.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

struct FactsRead {
  FactsView view;
};
bool is_final_event(const FactsRead&) { return true; }

class FileFactsJob final : public ChannelJob<FactsRead> {
 public:
  FileFactsJob(fs::path path, std::string label)
      : ChannelJob(JobTraits{.stoppable = true}, std::move(label)), path_(std::move(path)) {}

 protected:
  void on_final(App& app, FactsRead read) override {
    if (stop_requested()) return;
    if (app.input().status_line == label()) app.input().status_line.reset();
    switch (read.view.kind) {
      case FactsView::Kind::Shown:
        view_converted_text(app, read.view.text, path_, std::move(read.view.label));
        break;
      case FactsView::Kind::Message:
        // The facts could not be written: said, and the file is still viewed.
        app.input().status_line = render(*read.view.error);
        view_item_after(app, path_, FileKindView::FileFacts);
        break;
      case FactsView::Kind::NoFacts:
        view_item_after(app, path_, FileKindView::FileFacts);
        break;
    }
  }

 private:
  fs::path path_;
};

}  // namespace

bool stop_file_facts(App& app) {
  FileFactsJob* running = app.jobs().find<FileFactsJob>();
  if (running == nullptr || running->stop_requested()) return false;
  return running->request_stop();
}

bool view_file_facts(App& app, const fs::path& path) {
  if (!has_file_facts_name(path)) return false;
  // Nothing there (a link to nothing), a pipe, a socket or a device has no
  // facts, and a name without an extension is looked at only when it is a
  // file, as a model store's blob is; a folder may be a model package. The
  // others go straight on to the viewer, which says what they are.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode) && (!S_ISDIR(st.st_mode) || path.extension().empty())) return false;
  stop_file_facts(app);
  std::string label = tr("facts.reading", {{"name", to_valid_utf8(path.filename().native())}});
  app.input().status_line = label;
  auto job = std::make_unique<FileFactsJob>(path, std::move(label));
  std::optional<StopFlag> stop = job->stop();
  app.jobs().start(std::move(job), [path, stop](Sender<FactsRead> sender) {
    StopFlagScope scope(stop);
    FactsRead read{file_facts(path, [](const Message& m) { return render(m); })};
    sender.send(std::move(read));
  });
  return true;
}

}  // namespace quendral
