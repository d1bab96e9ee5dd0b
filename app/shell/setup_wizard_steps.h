#pragma once
// What the steps of the search set-up share: the writes of [search] keys,
// the question before the meaning model changes, and the steps kept in
// files of their own.

#include <functional>
#include <optional>
#include <string>

#include "app/shell/setup_questions.h"
#include "core/base/result.h"
#include "core/models/model_servers.h"

namespace quendral {

struct DownloadProgress;
struct SearchConfig;

// [search] `key` = true, or `key` = `text`; a failure is printed.
void set_search_flag(SetupStreams& io, const std::string& key);
void set_search_text(SetupStreams& io, const std::string& key, const std::string& text);

// Before the meaning model changes as `edit` changes the configuration: yes
// when no file would be read again, else the user's answer to the warning.
bool confirm_meaning_change(SetupStreams& io, const std::function<void(SearchConfig&)>& edit);

// What search by meaning runs with, as the summary says it: off, the
// built-in model, or the server's model and address.
std::string meaning_state(const SearchConfig& search);

// Steps 2 and 3: the server the vectors come from and its model, or the
// built-in model; what they write is what step 4 reads of the server.
struct VectorsChoice {
  LookResult look;  // the servers found (a typed one too) and the machine
};
VectorsChoice run_vectors_steps(SetupStreams& io);

// Steps 4 and 5: the Ask model, from the server the settings name now when
// the look found it, and what runs it.
void run_ask_steps(SetupStreams& io, const VectorsChoice& vectors);

// A download or pull with the progress line on standard error, printed
// from a thread of its own until `run` returns.
// Pulls `model` into `server` when the server takes pulls from here (Ollama,
// with its progress; Lemonade); another kind of server says where its
// models are downloaded.
Status pull_server_model(const FoundServer& server, const std::string& model, DownloadProgress& progress);

Status with_progress_line(const std::function<Status(DownloadProgress&)>& run);

}  // namespace quendral
