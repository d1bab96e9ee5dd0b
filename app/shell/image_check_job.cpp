/*
 * Answers from what is already known and leaves the slow reading to a job. The worker thread has
 * the provider read the tar and sends back only its path. The run loop then asks the provider for
 * the kept answer, and notes the path in the session when there is none.
 */
#include "app/shell/image_check_job.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/session.h"
#include "core/base/utf8.h"
#include "core/places/place_registry.h"

namespace quendral {
namespace fs = std::filesystem;

namespace {

class CheckImage final : public ChannelJob<ImageCheck> {
 public:
  CheckImage(fs::path tar, std::string label)
      : ChannelJob(JobTraits{.silent = true}, std::move(label)), tar_(std::move(tar)) {}
  const fs::path& tar() const { return tar_; }

 protected:
  void on_final(App& app, ImageCheck check) override {
    const auto opened = archive_file(check.tar);
    auto known = opened ? opened->provider->known_container_image(check.tar) : std::optional<bool>(false);
    auto& failed = app.session().image_checks_failed;
    // An empty `known` means no answer; a known false, a plain tar, stays off the list.
    if (!known && std::find(failed.begin(), failed.end(), check.tar.native()) == failed.end())
      failed.push_back(check.tar.native());
    app.input().hint_dirty = true;
  }
  // A check that went away leaves nothing on the status line: the tar is
  // checked again when next asked about.
  void lost(App& app) override { app.input().hint_dirty = true; }

 private:
  fs::path tar_;
};

}  // namespace

void image_check_job(Sender<ImageCheck> sender, fs::path tar) {
  if (const auto opened = archive_file(tar)) (void)opened->provider->is_container_image(tar);
  // Sent even when no provider was found, since a one-shot job owes its final event.
  sender.send(ImageCheck{std::move(tar)});
}

std::optional<bool> archive_read_only_now(App& app, const fs::path& archive) {
  const auto opened = archive_file(archive);
  if (!opened) return false;
  if (auto known = archive_read_only_known(*opened->provider, archive)) return known;
  const auto& failed = app.session().image_checks_failed;
  // Without this, a failed check could start over endlessly: its arrival sets `hint_dirty`, which
  // can bring the same question back.
  if (std::find(failed.begin(), failed.end(), archive.native()) != failed.end()) return false;
  // While A is checked, asking about B starts nothing and gives none.
  if (!app.jobs().find<CheckImage>()) {
    std::string label = "\"" + to_valid_utf8(archive.filename().native()) + "\"";
    app.jobs().start(std::make_unique<CheckImage>(archive, std::move(label)),
                     [archive](Sender<ImageCheck> sender) { image_check_job(std::move(sender), archive); });
  }
  return std::nullopt;
}

}  // namespace quendral
