/*
 * Runs the compare view's background work and brings the results back to the shown view. A byte
 * search and the choice of syntaxes each send one answer from a job; when it arrives the view is
 * looked up again, since it may have closed meanwhile. Searches are numbered, so that only the
 * latest may move the cursor. The clock shares the view's busy flag and passes over the view while
 * that is set.
 */
#include "app/compare/compare_jobs.h"

#include <chrono>
#include <memory>

#include "app/compare/compare_view.h"
#include "app/shell/app.h"
#include "app/shell/jobs.h"
#include "app/shell/screens.h"
#include "core/base/utf8.h"
#include "core/i18n/render.h"
#include "core/i18n/said_of_path.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

// The one answer of a search (a type of this file's own, so that the job
// registry finds it final).
struct SeekDone {
  SeekAnswer answer;
};
bool is_final_event(const SeekDone&) { return true; }

// Null when no modal is open or it is of another type, so callers check before they touch the
// view.
FileCompareView* shown_view(App& app) {
  auto& slot = app.screens().modal;
  return slot ? slot->as<FileCompareView>() : nullptr;
}

class CompareSeekJob final : public ChannelJob<SeekDone> {
 public:
  CompareSeekJob(std::uint64_t id, StopFlag stop)
      : ChannelJob(JobTraits{}, tr("compare.seeking")), id_(id), stop_(std::move(stop)) {}
  // A search whose view closed ends at its next block.
  ~CompareSeekJob() override { stop_.request(); }

 protected:
  void on_final(App& app, SeekDone done) override {
    const SeekAnswer& answer = done.answer;
    FileCompareView* view = shown_view(app);
    // An answer is dropped when a later search has taken its place: with search 2 running, the
    // answer numbered 1 changes nothing.
    if (!view || !view->seek || view->seek->id != id_) return;
    // Read before the reset, which drops the direction that the messages below need.
    const bool backward = view->seek->backward;
    view->seek.reset();
    switch (answer.kind) {
      case SeekAnswer::Kind::FoundRow: {
        view->cursor = answer.row;
        // Shows the row a third of the way down: at height 30, row 100 gives top 90 and row 5
        // gives top 0.
        const std::uint64_t third = view->height / 3;
        view->top = answer.row > third ? answer.row - third : 0;
        view->status.reset();
        return;
      }
      case SeekAnswer::Kind::NotFound: view->status = tr(backward ? "compare.no_earlier" : "compare.no_later"); return;
      case SeekAnswer::Kind::Failed: {
        // A file that could not be read is said so, with the system's words,
        // not taken for "nothing found".
        const std::string why = answer.error ? render(*answer.error) : std::string();
        view->status = tr("compare.seek_failed", {{"why", said_of_path(to_valid_utf8(answer.path.native()), why)}});
        return;
      }
    }
  }
  void lost(App&) override {}

 private:
  std::uint64_t id_;
  StopFlag stop_;
};

// Passes over the view while its compare moves, ten times a second, so
// that the progress, the live byte counts and the arriving outcome show.
class CompareClock final : public JobSlot {
 public:
  explicit CompareClock(std::shared_ptr<std::atomic<bool>> busy)
      : JobSlot(JobTraits{.lasting = true, .silent = true, .wakes = false, .ends_unseen = true}, std::string()),
        busy_(std::move(busy)) {}

  std::optional<std::chrono::steady_clock::time_point> next_due() const override {
    // The flag is read afresh at each call, so a search started later sets the clock going again.
    if (!busy_->load()) return std::nullopt;
    return last_ + std::chrono::milliseconds(100);
  }

 protected:
  bool pass(App& app) override {
    if (!shown_view(app)) return false;
    const auto now = std::chrono::steady_clock::now();
    // A pass that comes too early leaves last_ alone, so the tenth of a second still counts from
    // the last accepted one.
    if (!busy_->load() || now < last_ + std::chrono::milliseconds(100)) return false;
    last_ = now;
    return true;
  }

 private:
  std::shared_ptr<std::atomic<bool>> busy_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

struct SidesSyntax {
  std::optional<Syntax> left, right;
};
bool is_final_event(const SidesSyntax&) { return true; }

class CompareSyntaxPick final : public ChannelJob<SidesSyntax> {
 public:
  CompareSyntaxPick() : ChannelJob(JobTraits{.ends_unseen = true}, std::string()) {}

 protected:
  void on_final(App& app, SidesSyntax chosen) override {
    if (FileCompareView* view = shown_view(app)) {
      view->left_syntax = std::move(chosen.left);
      view->right_syntax = std::move(chosen.right);
    }
  }
  void lost(App&) override {}
};

}  // namespace

void start_compare_syntax_pick(App& app, FileCompareView& view) {
  if (view.job.kind() != CompareKind::Text) return;
  // The job gets copies of the titles and never reads the view, which may close while it runs.
  app.jobs().start(std::make_unique<CompareSyntaxPick>(),
                   [left = view.left_title, right = view.right_title](Sender<SidesSyntax> sender) {
                     sender.send(SidesSyntax{syntax_for_file_name(left), syntax_for_file_name(right)});
                   },
                   &view.jobs());
}

void start_compare_seek(App& app, FileCompareView& view, SeekRequest request) {
  const std::uint64_t id = ++view.seeks_started;
  StopFlag stop;
  // Replacing the entry makes an earlier search stale, since its answer no longer finds its own
  // number here.
  view.seek = CompareSeek{id, stop, request.backward};
  // Set at once, as the next drawing is what works the flag out again.
  view.busy->store(true);
  app.jobs().start(std::make_unique<CompareSeekJob>(id, stop),
                   [request = std::move(request), stop](Sender<SeekDone> sender) {
                     sender.send(SeekDone{seek_byte_difference(request, stop)});
                   },
                   &view.jobs());
}

void start_compare_clock(App& app, FileCompareView& view) {
  // A second call finds the running clock and adds none.
  if (!app.jobs().find<CompareClock>()) app.jobs().add(std::make_unique<CompareClock>(view.busy), &view.jobs());
}

}  // namespace quendral
