/*
 * Picks who answers F3's questions about special kinds of file: the views the App was given, or a
 * shared built-in object that claims no file.
 */
#include "app/commands/file_kind_views.h"

#include "app/shell/app.h"
#include "app/shell/app_services.h"

namespace quendral {

KindAnswer FileKindViews::view(App&, FileKindView, const std::filesystem::path&) const { return {}; }

const FileKindViews& file_kind_views(const App& app) {
  static const FileKindViews built_in;
  const auto& given = app.services().file_kind_views;
  return given ? *given : built_in;
}

}  // namespace quendral
