#pragma once
// Asking from the find dialog: a question becomes an Ask job whose events
// the pump applies to the conversation's last exchange; a new question, or
// the end of the conversation, stops the one that runs.

#include <filesystem>
#include <optional>
#include <string>

namespace quendral {

struct App;

// Stops the question that runs, adds the new exchange and starts its job
// with the turns answered so far. The caller has found no reason that
// keeps Ask from answering.
void start_ask(App& app, const std::string& question, const std::optional<std::filesystem::path>& scope);

// Stops the job, drops its channel and every exchange, and lets the Ask
// model be checked again.
void end_ask_conversation(App& app);

// Whether an answer is being produced.
bool ask_running(const App& app);

// With `asking` (the find dialog takes a question) and a model server to
// answer it, opens libcurl on a worker once and keeps it open; without,
// lets it go. Opening it takes tens of milliseconds, and no thread can be
// made meanwhile: a question typed in the meantime finds it open already.
void keep_chat_client_open(App& app, bool asking);

}  // namespace quendral
