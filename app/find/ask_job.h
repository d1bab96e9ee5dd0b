#pragma once
// The Ask job: one question about the user's files, on a thread of its own.
// It gathers the sources (an overview of the project for a question about
// one, then the passages closest in meaning through the search helper),
// reports them, has the chat model answer and forwards the answer piece by
// piece; it ends with exactly one Done. A set stop flag silences it but for
// that Done.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/base/channel.h"
#include "core/base/stop.h"
#include "core/config/search_config.h"
#include "core/helper/helper_client.h"
#include "core/meaning/ask_sources.h"

namespace quendral {

struct AskEvent {
  enum class Kind : std::uint8_t { Sources, Piece, Done };
  Kind kind = Kind::Done;
  // Sources: the paths in the order of their numbers, the similar files
  // each stands for, and the line saying what was read.
  std::vector<std::filesystem::path> paths;
  std::vector<std::uint64_t> similar;
  std::string summary;
  std::string text;                  // Piece: never empty
  std::optional<std::string> error;  // Done: none when answered or stopped
};

inline bool is_final_event(const AskEvent& event) { return event.kind == AskEvent::Kind::Done; }

struct AskJob {
  Sender<AskEvent> sender;
  SearchConfig search;          // a copy, taken when the question was asked
  std::vector<AskTurn> earlier;  // the turns that were answered, oldest first
  std::string question;
  std::filesystem::path folder;                // the active panel's folder
  std::optional<std::filesystem::path> scope;  // none: everywhere
  helper::SharedHelperClient helper;           // none: the chat call is made here
  StopFlag stop;
};

// The thread body.
void ask_job(AskJob job);

// The body of the question's second thread, which its starter runs as a job
// beside it: has an Ollama server load Ask's model with Ask's context while
// the sources are gathered, its answer dropped. Empty for an OpenAI server
// or a built-in model.
std::function<void()> chat_warm_up(const SearchConfig& search);

// The text the passages are searched with: the last earlier question and
// this one, or this one alone.
std::string ask_search_text(const std::vector<AskTurn>& earlier, const std::string& question);

}  // namespace quendral
