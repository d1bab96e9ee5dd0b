/*
 * Takes books to calibre in two steps: a plan job works out the question on a thread, and its yes,
 * or a text already cached, starts the work itself. The optional format carries the choice all the
 * way: without one a single book is read for the viewer, with one the books are converted. The
 * workers get copies of the settings and answer by events; the jobs' handlers then change the
 * screen. start_ebook_job lets neither a reading nor a conversion begin while one of them runs.
 */
#include "app/commands/ebook_commands.h"

#include <chrono>
#include <memory>
#include <utility>
#include <variant>

#include "app/commands/selected_files.h"
#include "app/commands/tool_job.h"
#include "app/commands/tool_question.h"
#include "app/dialogs/menu.h"
#include "app/dialogs/message.h"
#include "app/shell/action_label.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/looks.h"
#include "app/shell/screens.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/config/key_display.h"
#include "core/extract/ebook_reading.h"
#include "core/i18n/render.h"
#include "core/i18n/tr.h"
#include "core/platform/state_file.h"
#include "core/tools/calibre.h"
#include "core/tools/ebook_conversion.h"
#include "core/tools/ebook_kind.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

// The conversion's own slot: a job of another kind that makes files runs beside it.
class EbookConversionJob final : public ToolJob {
 public:
  using ToolJob::ToolJob;
};

// What the plan's thread hands back, once: `books` as prepare_ebook_confirm left them, and in
// `answer` a question or a refusal. No `format` means reading for the viewer.
struct EbookPlanEvent {
  std::vector<fs::path> books;
  std::optional<std::string> format;
  ExportQuestion answer;
  // A reading whose book's text waits in the cache: calibre does not run.
  bool cached = false;
};
bool is_final_event(const EbookPlanEvent&) { return true; }

// The question before calibre runs, or the refusal with the way to the
// settings. A book whose text is cached already is shown without one.
class EbookPlanJob final : public ChannelJob<EbookPlanEvent> {
 public:
  EbookPlanJob() : ChannelJob(JobTraits{}, tr("common.loading")) {}
  void superseded() { end(); }

 protected:
  void on_final(App& app, EbookPlanEvent plan) override {
    const std::string title = action_label(Action::ConvertEbook);
    // Plans start with at least one book, so an empty list means that the preparation left none:
    // its refusal goes on the status line if there is one, else the general text.
    if (plan.books.empty()) {
      app.input().status_line = plan.answer.refusal ? render(*plan.answer.refusal) : tr("ebook.none");
      return;
    }
    if (plan.cached) {
      start_ebook_job(app, std::move(plan.books), std::nullopt);
      return;
    }
    // Books and format are copied into the answer's function, which may run long after this plan
    // is gone.
    open_tool_question(app, title, plan.answer, tr(plan.format ? "ebook.go" : "ebook.go_view"), "ebooks",
                       [books = plan.books, format = plan.format](App& app) { start_ebook_job(app, books, format); });
  }
};

struct EbookRead {
  Result<fs::path> text;
};
using EbookReadEvent = std::variant<ToolDetail, EbookRead>;
// Any number of detail lines may come first; the one EbookRead, holding the text's path or the
// error, ends the job.
bool is_final_event(const EbookReadEvent& e) { return std::holds_alternative<EbookRead>(e); }

// Reading one book for the viewer: its progress on the status line, at its
// end the viewer on the book's text or why there is none.
class EbookReadJob final : public ChannelJob<EbookReadEvent> {
 public:
  explicit EbookReadJob(fs::path book)
      : ChannelJob(JobTraits{.writes_files = true, .drains = true}, action_label(Action::ConvertEbook)),
        book_(std::move(book)),
        started_at_(std::chrono::steady_clock::now()) {}

 protected:
  void on_event(App&, EbookReadEvent event) override {
    if (auto* detail = std::get_if<ToolDetail>(&event)) detail_ = render(detail->line);
  }
  bool on_pass(App& app) override {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started_at_);
    std::string text = tr("ebook.reading", {{"name", to_valid_utf8(book_.filename().native())},
                                            {"seconds", std::to_string(std::max<long long>(0, seconds.count()))}});
    if (!detail_.empty()) text += " \u00B7 " + detail_;
    std::optional<std::string>& status = app.input().status_line;
    // Writes only over an empty line or the job's own last text. At the first pass last_text_ is
    // empty, so if another message stands there, the progress waits until that is gone; the same
    // holds when a message replaces the progress later.
    if (text == last_text_ || (status && !status->empty() && *status != last_text_)) return false;
    status = text;
    last_text_ = std::move(text);
    return true;
  }
  void on_final(App& app, EbookReadEvent event) override {
    // Stands before the error branch, so that a failed reading counts as a use of the image too.
    note_container_use(app);
    // A message that has replaced the progress meanwhile stays.
    if (app.input().status_line == last_text_) app.input().status_line.reset();
    Result<fs::path>& text = std::get<EbookRead>(event).text;
    if (!text) {
      open_job_dialog(app.screens().modal, app.screens().pending, modal::Message(tr("ebook.failed_view"), render(text.error())));
      return;
    }
    std::string format = ebook_kind_by_name(book_).value_or("");
    // Only ASCII letters change: "azw3" becomes "AZW3", the digit stays.
    for (char& c : format) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    view_converted_text(app, *text, book_, tr("ebook.kind", {{"format", format}}));
  }

 public:
  // Shared by the reading and the conversion at their end. The tool is chosen again from the
  // settings of that moment, and only a container has an image whose use is noted.
  static void note_container_use(App& app) {
    const EbookTool tool = choose_ebook_tool(app.looks().config.preview);
    if (const auto* container = std::get_if<EbookContainer>(&tool)) note_image_used(container->image);
  }

 private:
  fs::path book_;
  std::string detail_;
  std::string last_text_;
  std::chrono::steady_clock::time_point started_at_;
};

// The menu's label of a target format.
const char* format_label_key(const std::string& format) {
  if (format == "azw3") return "ebook.to_azw3";
  if (format == "pdf") return "ebook.to_pdf";
  return "ebook.to_epub";
}

bool is_ebook_path(std::string_view path) { return ebook_kind_of(fs::path(path)).has_value(); }

ToolJob* running_conversion(App& app) { return app.jobs().find<EbookConversionJob>(); }

void start_ebook_plan(App& app, std::vector<fs::path> books, std::optional<std::string> format) {
  if (EbookPlanJob* earlier = app.jobs().find<EbookPlanJob>()) earlier->superseded();
  PreviewConfig config = app.looks().config.preview;
  app.jobs().start(std::make_unique<EbookPlanJob>(),
                   [config = std::move(config), books = std::move(books),
                    format = std::move(format)](Sender<EbookPlanEvent> out) mutable {
                     ExportQuestion answer = prepare_ebook_confirm(config, books, format);
                     // A refusal is shown even for a cached book, since without a question the
                     // plan does not count as cached. Only the first book is looked up, as a
                     // reading takes just that one. Both lines must run before the send moves the
                     // books away.
                     const bool cached = !format && answer.question && !books.empty() &&
                                         ebook_text_cached(books.front());
                     (void)out.send(
                         EbookPlanEvent{std::move(books), std::move(format), std::move(answer), cached});
                   });
}

}  // namespace

void convert_ebook_command(App& app) {
  if (ToolJob* job = running_conversion(app)) {
    job->request_stop();
    app.input().status_line = tr("searchable.stopping");
    return;
  }
  std::vector<fs::path> books = selected_files_that(app, is_ebook_path, "ebook.none");
  if (books.empty()) return;
  modal::Menu menu;
  menu.title = tr("action.convert_ebook");
  menu.feature = "ebooks";
  menu.hot_keys = true;
  // One book is offered the targets found for it; several, which may be of mixed kinds, get all
  // three formats, so that there the keys 1, 2 and 3 stand for EPUB, AZW3 and PDF.
  const std::vector<std::string> offered =
      books.size() == 1 ? ebook_target_formats(books.front()) : std::vector<std::string>{"epub", "azw3", "pdf"};
  for (std::size_t i = 0; i < offered.size(); ++i) {
    modal::MenuEntry row;
    row.key = std::to_string(i + 1);
    row.label = tr(format_label_key(offered[i]));
    row.on_choose = [format = offered[i], books](App& app) { start_ebook_plan(app, books, format); };
    menu.entries.push_back(std::move(row));
  }
  app.screens().modal.emplace(std::move(menu));
}

bool view_ebook(App& app, const fs::path& path) {
  if (!ebook_kind_of(path)) return false;
  if (!app.looks().config.preview.ebooks) {
    const std::string key = terminal_key_of_action(app.looks().config.keys, Action::Settings).value_or("");
    app.input().status_line = tr("ebook.off") + " (" + tr("searchable.settings_key", {{"key", key}}) + ")";
    return false;
  }
  // F3 ends here even when calibre is busy: the status line then says so, and true keeps the book
  // from being viewed as a plain file.
  start_ebook_conversion(app, path);
  return true;
}

void start_ebook_conversion(App& app, const fs::path& book) {
  if (running_conversion(app) || app.jobs().find<EbookReadJob>()) {
    app.input().status_line = tr("ebook.busy_already");
    return;
  }
  start_ebook_plan(app, {book}, std::nullopt);
}

void start_ebook_job(App& app, std::vector<fs::path> books, std::optional<std::string> format) {
  // Tested again, as another job may have started between the plan and the answer. The test for an
  // empty list also guards books.front() below.
  if (books.empty() || running_conversion(app) || app.jobs().find<EbookReadJob>()) return;
  PreviewConfig config = app.looks().config.preview;
  if (!format) {
    auto slot = std::make_unique<EbookReadJob>(books.front());
    app.jobs().start(std::move(slot), [config = std::move(config), book = books.front()](Sender<EbookReadEvent> events) {
      // A failure travels in the same final event as a text, so the job ends either way.
      Result<fs::path> text = read_ebook_for_view(config, book, [&events](const Message& line) {
        (void)events.send(ToolDetail{line});
      });
      (void)events.send(EbookRead{std::move(text)});
    });
    return;
  }
  ToolJobKind kind;
  kind.family = "ebook";
  kind.stop_action = Action::ConvertEbook;
  kind.on_end = [&app] { EbookReadJob::note_container_use(app); };
  auto slot = std::make_unique<EbookConversionJob>(std::move(kind), books);
  // The worker's copy of the flag is taken here, before the slot is moved away into the job list.
  StopFlag stop = *slot->stop();
  ToolJob& job = app.jobs().start(std::move(slot), [config = std::move(config), books = std::move(books),
                                                    format = *format, stop](Sender<ToolJobEvent> events) mutable {
    EbookSinks sinks;
    sinks.started = [&events](std::size_t index) { (void)events.send(ToolStarted{index}); };
    sinks.status = [&events](const Message& line) { (void)events.send(ToolDetail{line}); };
    ToolFinished finished;
    // Each result becomes one outcome in the same order: a written file as a list of one path, a
    // failure as its error. Two successes around a failure thus arrive as path, error, path.
    for (Result<fs::path>& one : convert_ebooks(config, books, format, stop, sinks)) {
      if (one) finished.outcomes.emplace_back(std::vector<fs::path>{std::move(*one)});
      else finished.outcomes.emplace_back(std::move(one).error());
    }
    (void)events.send(std::move(finished));
  });
  job.show_progress(app);
}

}  // namespace quendral
