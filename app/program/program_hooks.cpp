/*
 * Ties the process-wide registries and the App's services to one shared settings object.
 * install_program_hooks fills the registries and hooks, while program_app_services gives the App a
 * callback that writes its configuration into that same object. Hooks that read the settings when
 * called therefore see later configuration changes without being installed again.
 */
#include "app/program/program_hooks.h"

#include <filesystem>
#include <mutex>

#include "app/commands/file_kind_views.h"
#include "app/commands/file_operation_start.h"
#include "app/dialogs/archive_password_prompt.h"
#include "app/guide/guide_screen.h"
#include "app/program/file_kind_answers.h"
#include "app/program/screen_actions.h"
#include "core/games/engine_options.h"
#include "core/games/game_file_kind.h"
#include "app/settings/row_actions.h"
#include "app/shell/model_server_notices.h"
#include "core/notices/notices.h"
#include "app/shell/app.h"
#include "app/shell/screens.h"
#include "app/shell/app_services.h"
#include "app/shell/panel_listing.h"
#include "app/shell/place_providers.h"
#include "app/shell/selection_facts.h"
#include "core/archive/listing_memory.h"
#include "core/chess/game_list.h"
#include "core/config/running_settings.h"
#include "core/extract/dbase_table.h"
#include "core/extract/pdf_text_reader.h"
#include "core/i18n/tr.h"
#include "core/index/archive_members.h"
#include "core/models/model_stores.h"
#include "core/models/store_labels.h"
#include "core/pdf/extract_pdf_text.h"
#include "core/pictures/recordings.h"
#include "core/places/place_registry.h"
#include "core/platform/app_state.h"
#include "core/tools/ebook_kind.h"
#include "core/vcs/detect_vcs.h"

namespace quendral {

// The object is made on the first call, which C++ keeps thread-safe for a local static, so it does
// not matter which function below asks for it first.
const std::shared_ptr<RunningSettings>& program_running_settings() {
  static const std::shared_ptr<RunningSettings> settings = std::make_shared<RunningSettings>();
  return settings;
}

void install_program_hooks() {
  static std::once_flag once;
  // Callers that arrive while the first is still installing wait until it has finished. If the
  // installation throws, the flag stays unset and the next call starts again from the top.
  std::call_once(once, [] {
    // Pointer to const: what is installed here can read the settings but not change them through
    // it.
    const std::shared_ptr<const RunningSettings> settings = program_running_settings();
    for (auto& provider : program_place_providers(settings)) add_place_provider(std::move(provider));
    install_screen_actions();
    // What the action menu and the hints count of a selection, by name.
    SelectionNameTests& name_tests = selection_name_tests();
    name_tests.is_ebook = [](const std::filesystem::path& path) { return ebook_kind_of(path).has_value(); };
    name_tests.is_recording = [](const std::filesystem::path& path) { return is_recording_file(path.native()); };
    name_tests.is_model_folder = [](const std::filesystem::path& path) {
      return is_pytorch_weights_file(path, path.filename().native());
    };
    // The result is compared as a number with GameFileKind::None, so every other kind counts as a
    // game record.
    name_tests.is_game_record = [](const std::filesystem::path& path) {
      return chess::is_game_file(path.native()) != static_cast<std::uint8_t>(GameFileKind::None);
    };
    name_tests.worth_model_search = [](const std::filesystem::path& folder) {
      return is_big_or_mount_point(folder, false, 0);
    };

    // One line a hook; ARCHITECTURE.md ("Hooks") says why each is one.
    index_archive_lister_hook.install([](const std::string& path, std::uint64_t size) {
      return list_archive_for_index(std::filesystem::path(path), size);
    });
    pdf_text_reader_hook.install([](const std::string& path, std::uint64_t limit,
                                    const std::function<bool(std::string_view)>& on_text) {
      return pdf::extract_pdf_text(path, limit, on_text);
    });
    // The text is looked up when the hook is called, not now; the two hooks below do the same.
    dbase_memo_text_hook.install([] { return tr("dbf.memo"); });
    favourites_name_hook.install([] { return tr("state.favourites"); });
    store_role_text_hook.install([](const std::string& key) { return tr(key); });
    model_server_probes_hook.install(add_model_server_probes);
    // The lambda holds its own share of the settings and asks for the value at each call.
    vcs::prefer_git_hook.install([settings] { return settings->prefer_git(); });
    archive_password_prompt_hook.install(ask_archive_password);
    first_run_guide_hook.install([](App& app) { app.screens().modal.emplace(modal::FirstRunGuide{}); });
  });
}

AppServices program_app_services() {
  AppServices services;
  services.file_op_runner = run_file_operation_job;
  services.file_kind_views = program_file_kind_views();
  // Captures the non-const pointer, since follow() updates the object that the hooks read.
  services.follow_config = [settings = program_running_settings()](const Config& config) {
    settings->follow(config);
  };
  return services;
}

}  // namespace quendral
