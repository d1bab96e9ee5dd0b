#include "app/commands/file_kind_views.h"

namespace quendral {
namespace {

std::shared_ptr<const FileKindViews>& installed() {
  static std::shared_ptr<const FileKindViews> views = std::make_shared<FileKindViews>();
  return views;
}

}  // namespace

KindAnswer FileKindViews::view(App&, FileKindView, const std::filesystem::path&) const { return {}; }

void set_file_kind_views(std::shared_ptr<const FileKindViews> views) {
  installed() = views ? std::move(views) : std::make_shared<FileKindViews>();
}

const FileKindViews& file_kind_views() { return *installed(); }

}  // namespace quendral
