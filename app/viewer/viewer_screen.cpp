#include "app/viewer/viewer_screen.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

#include "app/commands/dialog_keys.h"
#include "app/commands/view_or_edit.h"
#include "app/viewer/viewer_keys.h"
#include "app/shell/jobs.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/view_edit.h"
#include "app/viewer/syntax_pick_job.h"
#include "app/viewer/viewer_load_job.h"
#include "app/viewer/viewer_pane.h"
#include "app/viewer/viewer_search.h"
#include "core/base/utf8.h"
#include "core/config/key_chord.h"
#include "core/config/key_display.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/text/quoting.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

// The loader of a viewer's file, a job of the viewer's screen: each piece
// it reports redraws the screen; at its end a pending End is settled.
class ViewerLoad : public ChannelJob<ViewerLoadNews> {
 public:
  ViewerLoad() : ChannelJob(JobTraits{.drains = true}, tr("viewer.loading")) {}

 protected:
  void on_final(App& app, ViewerLoadNews) override { settle(app); }
  bool on_pass(App& app) override { return settle(app); }
  void lost(App&) override {}

 private:
  static bool settle(App& app) {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::ViewerScreen>() : nullptr;
    if (!screen) return false;
    const bool settled = settle_viewer_end(screen->viewer);
    return keep_viewer_top_in_file(screen->viewer) || settled;
  }
};

// How often a viewer looks, while no key comes, whether its file was cut short.
constexpr std::chrono::seconds kShrinkLookEvery{1};

// The viewer's look at its file between keys, a job of the viewer's screen:
// a file cut short since it was read (a log emptied and written anew) is read
// again within a second, as the next key would read it, so that the screen
// never stands on lines that are gone. The screen outlives every pass: the
// job ends with it.
class ViewerShrinkLook final : public JobSlot {
 public:
  explicit ViewerShrinkLook(modal::ViewerScreen& screen)
      : JobSlot(JobTraits{.lasting = true, .silent = true, .ends_unseen = true}, std::string()), screen_(screen) {}
  std::optional<std::chrono::steady_clock::time_point> next_due() const override { return last_ + kShrinkLookEvery; }

 protected:
  bool pass(App&) override {
    const auto now = std::chrono::steady_clock::now();
    if (now < last_ + kShrinkLookEvery) return false;
    last_ = now;
    return reload_viewer_if_shrunk(screen_.viewer);
  }

 private:
  modal::ViewerScreen& screen_;
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

void start_shrink_look(Jobs& jobs, modal::ViewerScreen& screen) {
  jobs.add(std::make_unique<ViewerShrinkLook>(screen), &screen.jobs());
}

// The choice of the syntax of the viewer's file, a job of the viewer's
// screen: the text shows plain until it comes, then highlighted.
class SyntaxPick : public ChannelJob<SyntaxChosen> {
 public:
  SyntaxPick() : ChannelJob(JobTraits{}, tr("viewer.loading")) {}

 protected:
  void on_final(App& app, SyntaxChosen chosen) override {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::ViewerScreen>() : nullptr;
    if (!screen || !screen->viewer.syntax_sample || screen->viewer.path != chosen.path) return;
    screen->viewer.syntax_sample.reset();
    screen->viewer.highlighting = Highlighting(std::move(chosen.syntax));
  }
  void lost(App&) override {}
};

// Starts the choice of the syntax the viewer of `screen` waits for.
void start_syntax_pick(Jobs& jobs, const modal::ViewerScreen& screen) {
  if (!screen.viewer.syntax_sample) return;
  jobs.start(std::make_unique<SyntaxPick>(),
             [path = screen.viewer.path, sample = *screen.viewer.syntax_sample](Sender<SyntaxChosen> sender) {
               syntax_pick_job(std::move(sender), path, sample);
             },
             &screen.jobs());
}

// The running search of the viewer in the slot: one step a pass. Its steps
// are the run loop's own work, so while lines are left to search the loop
// takes the next step at once, only looking whether a key has come in
// between; a search that waits for the loader to count more lines looks
// again every 30 ms.
class ViewerSearchPass : public JobSlot {
 public:
  ViewerSearchPass() : JobSlot(JobTraits{}, tr("viewer.search")) {}
  std::optional<std::chrono::steady_clock::time_point> next_due() const override { return due_; }

 protected:
  bool pass(App& app) override {
    auto& slot = app.screens().modal;
    auto* screen = slot ? slot->as<modal::ViewerScreen>() : nullptr;
    if (!screen || !screen->viewer.pending_search) {
      end();
      return false;
    }
    const bool changed = search_in_viewer(screen->viewer);
    const std::optional<PendingSearch>& left = screen->viewer.pending_search;
    if (!left) end();
    else if (left->pos < left->limit) due_ = std::chrono::steady_clock::time_point::min();
    else due_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    return changed;
  }

 private:
  std::chrono::steady_clock::time_point due_ = std::chrono::steady_clock::time_point::min();
};

// The viewer's loader, started as a job owned by `screen`; the screen
// lives on the heap for as long as its viewer may start a loader again.
LoaderStart loader_of(Jobs& jobs, const modal::ViewerScreen& screen) {
  const JobOwner* owner = &screen.jobs();
  return [&jobs, owner](OwnedFd fd, std::shared_ptr<LineIndex> index) {
    // A thread body is copied into its thread: the descriptor goes in a shared cell.
    auto cell = std::make_shared<OwnedFd>(std::move(fd));
    jobs.start(std::make_unique<ViewerLoad>(),
               [cell, index = std::move(index)](Sender<ViewerLoadNews> sender) {
                 viewer_load_job(std::move(sender), std::move(*cell), index);
               },
               owner);
  };
}

std::string key_text_of(const App& app, Action action) {
  return terminal_key_of_action(app.looks().config.keys, action).value_or("");
}

// `path` opened for the screen `owner`, whose jobs its loader becomes.
Result<Viewer> open_for(App& app, const fs::path& path, const modal::ViewerScreen& owner) {
  return open_viewer(path, viewer_edit_key(app), viewer_view_key(app), loader_of(app.jobs(), owner),
                     SyntaxChoice::Later);
}

void show_error(App& app, const fs::path& path, const Error& error) {
  app.input().status_line = to_valid_utf8(path.native()) + ": " + render(error);
}

}  // namespace

std::string viewer_edit_key(const App& app) { return key_text_of(app, Action::Edit); }
std::string viewer_view_key(const App& app) { return key_text_of(app, Action::View); }

namespace modal {

KeyAnswer ViewerScreen::close(App& app) {
  if (viewer.prompt || viewer.pending_search) return key(app, KeyChord{ChordKey::named(ChordKey::Kind::Esc)});
  if (back) app.screens().modal.emplace(std::move(*back));
  return KeyAnswer::Leave;
}

KeyAnswer ViewerScreen::key(App& app, const KeyChord& chord) {
  ViewerKeyAnswer answer = handle_viewer_key(viewer, chord, action_of_key(app, chord));
  switch (answer.kind) {
    case ViewerKeyAnswer::Kind::Stay:
      if (viewer.pending_search && !app.jobs().find<ViewerSearchPass>())
        app.jobs().add(std::make_unique<ViewerSearchPass>(), &jobs());
      return KeyAnswer::Stay;
    case ViewerKeyAnswer::Kind::Close:
      if (back) app.screens().modal.emplace(std::move(*back));
      return KeyAnswer::Leave;
    case ViewerKeyAnswer::Kind::Edit: {
      // A copy out of a read-only place is never edited in its stead: the
      // place's own refusal stands on the view's status row.
      if (viewer.origin)
        if (std::optional<std::string> refusal = edit_refusal(*viewer.origin)) {
          viewer.notice = std::move(*refusal);
          return KeyAnswer::Stay;
        }
      const std::optional<std::string> said = app.input().status_line;
      edit_file_command(app, answer.action, answer.path);
      // No editor came and the status line says why ("Not text: …"): the
      // view stays, with the reason on its own status row, whichever view
      // of the file the key was pressed in.
      if (!app.screens().modal && app.input().status_line && app.input().status_line != said) {
        viewer.notice = std::move(*app.input().status_line);
        app.input().status_line.reset();
        return KeyAnswer::Stay;
      }
      // The editor it opened returns to the dialog the viewer came from.
      if (auto& slot = app.screens().modal; !(slot && (*slot)->take_back(back)) && back)
        slot.emplace(std::move(*back));
      return KeyAnswer::Leave;
    }
    case ViewerKeyAnswer::Kind::Pager:
      prefill_command_line(app, pager_from_env(), answer.path);
      return KeyAnswer::Leave;
    case ViewerKeyAnswer::Kind::ViewOther: {
      if (auto program = app.looks().config.configured_viewer()) {
        prefill_command_line(app, *program, answer.path);
        return KeyAnswer::Stay;
      }
      Result<Viewer> other = open_for(app, answer.path, *this);
      if (!other) {
        show_error(app, answer.path, other.error());
        return KeyAnswer::Stay;
      }
      // This screen shows the other file from now on; the text it showed
      // goes, with its own dialog to return to, behind it.
      auto shown = std::make_unique<ViewerScreen>();
      shown->viewer = std::move(viewer);
      shown->viewer.start_loader = loader_of(app.jobs(), *shown);
      start_shrink_look(app.jobs(), *shown);
      shown->back = std::move(back);
      viewer = std::move(other).value();
      back = std::make_unique<Modal>(std::unique_ptr<ModalScreen>(std::move(shown)));
      start_syntax_pick(app.jobs(), *this);
      return KeyAnswer::Stay;
    }
  }
  return KeyAnswer::Stay;
}

void ViewerScreen::wheel(std::ptrdiff_t lines) { wheel_viewer(viewer, lines); }

std::optional<term::Position> ViewerScreen::draw(term::Buffer& buffer, term::Rect area, const App& app) const {
  draw_viewer(buffer, area, app.looks().theme, viewer);
  return std::nullopt;
}

}  // namespace modal

namespace {

// Puts the viewer `open` makes for `screen` in the slot; on an error the
// status line names `path`.
bool show_viewer_screen(App& app, const fs::path& path, std::unique_ptr<Modal> back,
                        const std::function<Result<Viewer>(const modal::ViewerScreen&)>& open) {
  auto screen = std::make_unique<modal::ViewerScreen>();
  Result<Viewer> opened = open(*screen);
  if (!opened) {
    show_error(app, path, opened.error());
    bring_back_screen(app, std::move(back));
    return false;
  }
  screen->viewer = std::move(opened).value();
  screen->back = std::move(back);
  start_syntax_pick(app.jobs(), *screen);
  start_shrink_look(app.jobs(), *screen);
  app.screens().modal.emplace(std::unique_ptr<ModalScreen>(std::move(screen)));
  return true;
}

}  // namespace

bool open_viewer_screen(App& app, const fs::path& path, std::unique_ptr<Modal> back) {
  return show_viewer_screen(app, path, std::move(back),
                            [&](const modal::ViewerScreen& owner) { return open_for(app, path, owner); });
}

bool open_viewer_screen(App& app, ViewerLook look, std::unique_ptr<Modal> back) {
  const fs::path path = look.path;
  return show_viewer_screen(app, path, std::move(back), [&](const modal::ViewerScreen& owner) {
    return viewer_of_look(std::move(look), viewer_edit_key(app), viewer_view_key(app), loader_of(app.jobs(), owner),
                          SyntaxChoice::Later);
  });
}

void view_with_original_hint(App& app, const fs::path& text_path, const fs::path& source_path, std::string label) {
  if (auto program = app.looks().config.configured_viewer()) {
    prefill_command_line(app, *program, text_path);
    return;
  }
  if (!open_viewer_screen(app, text_path)) return;
  Viewer& viewer = app.screens().modal->as<modal::ViewerScreen>()->viewer;
  viewer.title = shown_file_name(source_path);
  viewer.label = std::move(label);
  viewer.source_path = source_path;
  viewer.keys_hint += " · " + tr("viewer.keys_original");
}

}  // namespace quendral
