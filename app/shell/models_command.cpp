/*
 * Lists the built-in models or deletes them, as one object that lives for a single run. The run
 * loads the configuration, checks the arguments, then fills the helper client and the model rows,
 * which listing and deleting both read. Deleting a model in use adds steps around the removal: a
 * question, a saved change of settings before it, and a helper restart after it.
 */
#include "app/shell/models_command.h"

#include <cstdio>

#include "app/shell/running_helper.h"
#include "app/shell/yes_answer.h"
#include "app/term/width.h"
#include "core/config/config.h"
#include "core/config/config_loader.h"
#include "core/config/named_settings.h"
#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"
#include "core/i18n/render.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"
#include "core/meaning/servers/server_look.h"
#include "core/models/gpus.h"
#include "core/models/model_deletion.h"
#include "core/models/model_rows.h"
#include "core/platform/program_folders.h"
#include "core/space/disk_clearing.h"

namespace quendral {
namespace {

// Pads by columns on the terminal, not by bytes, so names in wide letters still line up. A name of
// 20 columns gets 4 spaces; one of 24 or more stays whole.
std::string padded_name(std::string text) {
  const std::size_t have = term::display_width(text);
  if (have < 24) text.append(24 - have, ' ');
  return text;
}

std::string label_of(const ModelRow& row) {
  if (row.role == ModelRole::other && row.note) return render(*row.note) + " (" + row.name + ")";
  return row.display_name;
}

ModelEntry entry_of(const ModelRow& row) {
  return ModelEntry{row.name, row.display_name, row.path, row.size, row.in_use, row.role};
}

class ModelsCommand {
 public:
  explicit ModelsCommand(const DiskCommandStreams& io) : io_(io) {}

  int run(const std::vector<std::string>& args) {
    auto loaded = load_config();
    if (!loaded) return fail(render(loaded.error()), 2);
    config_ = std::move(*loaded);
    // Accepts no argument, or exactly "delete" and one more. "delete" alone or with two names is
    // refused, and the message shows the arguments joined by spaces.
    if (!args.empty() && (args.size() != 2 || args[0] != "delete")) {
      std::string value;
      for (const auto& arg : args) value += (value.empty() ? "" : " ") + arg;
      return fail(tr("cli.unknown_value",
                     {{"value", value}, {"option", "--models"}, {"values", "delete NAME, delete unused"}}),
                  2);
    }
    // The one-shot command neither starts a helper nor waits for one.
    client_ = running_helper_client(config_.search);
    rows_ = downloaded_model_rows(config_.search, models_loaded_by_running_helper(client_));
    if (args.empty()) return list();
    // "unused" is tested first, so it is never looked up as a model name.
    return args[1] == "unused" ? delete_unused() : delete_named(args[1]);
  }

 private:
  int fail(const std::string& text, int status) {
    std::fputs(("quendral: " + text + "\n").c_str(), io_.err);
    return status;
  }
  void say(const std::string& text) {
    std::fputs((text + "\n").c_str(), io_.out);
    std::fflush(io_.out);
  }

  int list() {
    if (rows_.empty()) {
      say(tr("models.none"));
      return 0;
    }
    std::string out;
    std::uint64_t unused = 0;
    for (const ModelRow& row : rows_) {
      out += padded_name(row.name) + " " + label_of(row) + "\n";
      out += "  " + render(row.row_text) + "\n";
      out += "  " + row.path.string() + "\n";
      if (!row.in_use) unused += row.size;
    }
    // With nothing unused the sum stays 0 and the hint is left out.
    if (unused > 0)
      out += "\n" + tr("models.delete_unused", {{"size", format_size_with_units(unused)}}) +
             ": quendral --models delete unused\n";
    std::fputs(out.c_str(), io_.out);
    return std::fflush(io_.out) == 0 ? 0 : 1;
  }

  Status remove(const ModelRow& row) {
    // The callback unloads the chat model through client_; when it runs is left to
    // delete_model_folder.
    return delete_model_folder(row, [this] { helper::unload_chat_everywhere(*client_); });
  }

  // Stops at the first failure: if the second of three unused models fails, the first is gone, the
  // third is untouched, and no total is printed. With nothing unused it reports 0 models and
  // succeeds.
  int delete_unused() {
    std::uint64_t n = 0;
    std::uint64_t freed = 0;
    for (const ModelRow& row : rows_) {
      if (row.in_use) continue;
      if (const Status done = remove(row); !done) return fail(row.path.string() + ": " + render(done.error()), 1);
      ++n;
      freed += row.size;
    }
    say(tr("models.deleted_all", {{"n", std::to_string(n)}, {"size", format_size_with_units(freed)}}));
    return 0;
  }

  // Only a single y, Y, j or J (white space around it aside) goes on.
  bool confirmed(const std::string& model) {
    std::fputs((tr("models.confirm", {{"model", model}}) + " [y/N] ").c_str(), io_.out);
    // The prompt ends without a newline, so it is flushed to be visible before the answer is read.
    std::fflush(io_.out);
    return answered_yes(io_.in, "yYjJ");
  }

  int delete_named(const std::string& name) {
    std::vector<ModelEntry> entries;
    // One entry for each row, in the same order: the position of the found entry is used below as
    // the index into rows_, so skipping a row here would delete the wrong model.
    for (const ModelRow& row : rows_) entries.push_back(entry_of(row));
    const ModelEntry* entry = find_model_entry(entries, name);
    if (!entry) return fail(tr("models.no_such", {{"name", name}}), 1);
    const ModelRow& row = rows_[static_cast<std::size_t>(entry - entries.data())];
    std::optional<DeletionPlan> plan;
    // A model not in use skips this block: no question is asked, the plan stays empty, and neither
    // the settings nor the helper are touched.
    if (row.in_use) {
      // The servers found decide what takes the model's place.
      const auto look = look_for_model_servers_cached(true, config_.search);
      plan = model_deletion_plan(config_.search, *entry, look.get(), machine_memory_gib());
      // The plan is only computed so far, so declining leaves everything as it was and counts as
      // success.
      if (!confirmed(row.display_name)) return 0;
      if (plan) {
        // The setting moves first: no setting may name a deleted model.
        const auto path = config_file_path();
        if (!path) return fail(render(Error::message("err.no_config_folder")), 1);
        // A failed save returns before the folder is touched, so the setting and the model it
        // names both remain.
        if (auto saved = set_setting_and_save(*path, plan->changes); !saved) return fail(render(saved.error()), 1);
      }
    }
    if (const Status done = remove(row); !done) return fail(row.path.string() + ": " + render(done.error()), 1);
    say(tr("models.deleted", {{"model", row.display_name}, {"size", format_size_with_units(row.size)}}));
    // Only a run that moved a setting says what took the model's place and restarts the helper.
    if (plan) {
      say(render(plan->message));
      helper::restart_helper(*client_);
    }
    return 0;
  }

  DiskCommandStreams io_;
  Config config_;
  helper::SharedHelperClient client_;
  std::vector<ModelRow> rows_;
};

}  // namespace

int models_command(const std::vector<std::string>& args, DiskCommandStreams streams) {
  return ModelsCommand(streams).run(args);
}

}  // namespace quendral
