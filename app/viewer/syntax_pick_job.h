#pragma once
// The thread body that chooses the syntax of a viewed file: the first
// choice of a run opens the syntax module (Qt and its definitions), which
// may take a second, so it never runs on the run loop.

#include <filesystem>
#include <optional>
#include <string>

#include "app/viewer/syntax_set.h"
#include "core/base/channel.h"

namespace quendral {

struct SyntaxChosen {
  std::filesystem::path path;
  std::optional<Syntax> syntax;  // none: plain text
};
inline bool is_final_event(const SyntaxChosen&) { return true; }

void syntax_pick_job(Sender<SyntaxChosen> sender, std::filesystem::path path, std::string sample);

}  // namespace quendral
