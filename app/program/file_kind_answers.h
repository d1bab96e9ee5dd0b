#pragma once
// The special views F3 tries before the plain viewer, as this program has
// them: each kind a screen's folder shows answers through it.

#include <memory>

namespace quendral {

class FileKindViews;

std::shared_ptr<const FileKindViews> program_file_kind_views();

}  // namespace quendral
