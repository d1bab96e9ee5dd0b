#pragma once
// The small requests of screens and commands, each one exchange over the
// client's connection under its lock. None fails loudly: with no helper the
// exchange gives no reply, and each operation has a fixed meaning for that.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/helper/helper_client.h"
#include "core/helper/transcription.h"
#include "core/index/long_files_summary.h"

namespace quendral::helper {

// Waits for the connection lock and makes one exchange.
std::optional<Reply> with_helper_connection(HelperClient& client, const Request& request);

std::optional<Transcript> ask_transcript(HelperClient& client, const std::filesystem::path& path);
// Hands recordings to the transcription queue: how many it took in, or none
// when the helper does not answer "transcribing".
std::optional<std::uint64_t> send_transcribe(HelperClient& client, const std::vector<std::string>& paths);
// Sends the pause (or the stop) and empties the cached status.
void pause_transcriptions(HelperClient& client, bool pause, bool stop);
void send_forget(HelperClient& client);
void send_index_now(HelperClient& client);
// Asks the helper to leave, then closes the connection and empties the
// cached status, so the next question reaches (or starts) a fresh helper,
// also when the program had gone on without one.
void restart_helper(HelperClient& client);
// The same for a command that runs once: a helper that answers on the first
// try is told to leave; none is started and none is waited for.
void restart_running_helper(const SearchConfig& search);

// The built-in chat model of this process, as the status carries it.
std::optional<ChatLoaded> loaded_chat_info();
// Releases this process's own chat model, then asks the helper to.
void unload_chat_everywhere(HelperClient& client);

// What changing to `rule` would cost; none when the helper does not answer,
// answers otherwise, or cannot work it out.
std::optional<Cost> ask_long_files_cost(HelperClient& client, const Rule& rule);
// The figures as the summary words them.
LongFilesFigures long_files_figures(const Cost& cost);

struct ModelsInMemory {
  std::optional<ChatLoaded> chat_loaded;
  std::optional<Runs> meaning_runs;
};
ModelsInMemory models_in_memory(const SharedHelperClient& client);

}  // namespace quendral::helper
