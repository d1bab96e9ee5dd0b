#include "app/commands/table_preview_view.h"

#include <memory>
#include <optional>
#include <utility>

#include "app/commands/view_or_edit.h"
#include "app/shell/app.h"
#include "app/shell/input_line.h"
#include "app/shell/jobs.h"
#include "app/shell/view_edit.h"
#include "core/base/utf8.h"
#include "core/data/table_preview.h"
#include "core/i18n/render.h"
#include "core/i18n/said_of_path.h"
#include "core/i18n/tr.h"
#include "core/index/name_index_file.h"
#include "core/store/store_report.h"

namespace quendral {

namespace fs = std::filesystem;

namespace {

struct TablePeek {
  fs::path text;                // the written preview
  std::optional<Error> error;  // why there is none
};
bool is_final_event(const TablePeek&) { return true; }

class TablePreviewJob final : public ChannelJob<TablePeek> {
 public:
  TablePreviewJob(fs::path path, std::string label)
      : ChannelJob(JobTraits{}, std::move(label)), path_(std::move(path)) {}

 protected:
  void on_final(App& app, TablePeek peek) override {
    if (app.input().status_line == label()) app.input().status_line.reset();
    if (peek.error) {
      // Tables that cannot be read (a damaged database, a file that only
      // bears the name) say why, of the file's name, and F3 goes on down
      // its chain: the file is still viewed.
      app.input().status_line = said_of_path(to_valid_utf8(path_.filename().native()), render(*peek.error));
      view_item_after(app, path_, FileKindView::Table);
      return;
    }
    view_converted_text(app, peek.text, path_, table_format_name(path_));
  }

 private:
  fs::path path_;
};

}  // namespace

bool view_table_preview(App& app, const fs::path& path) {
  if (!is_table_file(path)) return false;
  // The program's own search store is shown as its report.
  if (same_store_file(path, search_store_path())) return false;
  if (app.jobs().find<TablePreviewJob>() != nullptr) return true;
  std::string label = tr("preview.table_reading", {{"name", to_valid_utf8(path.filename().native())}});
  app.input().status_line = label;
  app.jobs().start(std::make_unique<TablePreviewJob>(path, std::move(label)), [path](Sender<TablePeek> sender) {
    Result<fs::path> text = peek_table_file(path, [](const Message& m) { return render(m); });
    TablePeek peek;
    if (text) peek.text = std::move(text).value();
    else peek.error = std::move(text).error();
    sender.send(std::move(peek));
  });
  return true;
}

}  // namespace quendral
