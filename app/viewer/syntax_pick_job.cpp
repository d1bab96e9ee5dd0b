/*
 * Chooses the syntax on the calling thread, then sends it with the path, even when none was found.
 */
#include "app/viewer/syntax_pick_job.h"

#include <utility>

#include "app/viewer/choose_syntax.h"

namespace quendral {

void syntax_pick_job(Sender<SyntaxChosen> sender, std::filesystem::path path, std::string sample) {
  std::optional<Syntax> syntax = choose_syntax(path.native(), sample);
  sender.send(SyntaxChosen{std::move(path), std::move(syntax)});
}

}  // namespace quendral
