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

}  // namespace quendral
