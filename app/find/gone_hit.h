#pragma once
// A hit the index still lists whose file was deleted or moved since: going
// to it, viewing and editing it say so on the status line instead, and the
// dialog stays for another hit.

#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

// The status-line text when nothing stands at the hit's path any more:
// the path alone, or with its folder when that went too. Nothing when it
// is there, when it cannot be looked at (the panel or the viewer says why),
// and for a path inside an archive, a repository's history, a snapshot or a
// package list, whose own listing tells what is there.
std::optional<std::string> gone_hit_text(const std::filesystem::path& path);

}  // namespace quendral
