/*
 * Wraps the helper's requests in plain calls for the program. Each goes through
 * with_helper_connection, which runs one exchange at a time on the client's shared connection;
 * callers then pick out the reply kind they expect. Calls that change what the helper is doing
 * also drop the cached status, which has a lock of its own.
 */
#include "core/helper/helper_requests.h"

#include "core/meaning/chat_lifecycle.h"
#include "core/models/chat_model.h"
#include "core/platform/program_folders.h"

namespace quendral::helper {
namespace {

void forget_cached_status(HelperClient& client) {
  std::lock_guard hold(client.status_lock);
  client.status_cache.reset();
}

}  // namespace

// Holds connection_lock for the whole exchange, so requests from several threads can't mix their
// lines; a slow reply keeps the other callers waiting.
std::optional<Reply> with_helper_connection(HelperClient& client, const Request& request) {
  std::lock_guard hold(client.connection_lock);
  return helper_exchange(client, client.connection, request);
}

// None stands both for no reply and for a reply of another kind, so the caller can't tell them
// apart.
std::optional<Transcript> ask_transcript(HelperClient& client, const std::filesystem::path& path) {
  auto reply = with_helper_connection(client, Request{Request::Transcript{path}});
  if (!reply) return std::nullopt;
  auto* answer = std::get_if<Reply::Transcript>(&reply->value);
  if (answer == nullptr) return std::nullopt;
  return std::move(answer->transcript);
}

std::optional<std::uint64_t> send_transcribe(HelperClient& client, const std::vector<std::string>& paths) {
  Request::Transcribe request;
  for (const std::string& p : paths) request.paths.emplace_back(p);
  auto reply = with_helper_connection(client, Request{std::move(request)});
  if (!reply) return std::nullopt;
  const auto* answer = std::get_if<Reply::Transcribing>(&reply->value);
  if (answer == nullptr) return std::nullopt;
  // Dropped only once the helper has confirmed, so that the next status shows the queued files;
  // pause_transcriptions drops it whatever came back.
  forget_cached_status(client);
  return answer->files;
}

void pause_transcriptions(HelperClient& client, bool pause, bool stop) {
  (void)with_helper_connection(client, Request{Request::TranscribePause{pause, stop}});
  forget_cached_status(client);
}

void send_forget(HelperClient& client) { (void)with_helper_connection(client, Request{Request::Forget{}}); }

void send_index_now(HelperClient& client) { (void)with_helper_connection(client, Request{Request::IndexNow{}}); }

void restart_helper(HelperClient& client) {
  // Nothing is sent while the program works on its own name index: there
  // was no helper to tell, and one started for the telling would leave.
  (void)with_helper_connection(client, Request{Request::Restart{}});
  {
    // Taken anew, as with_helper_connection has released it by now. Dropping the connection and
    // reach_helper_again happen under one hold, so no other request comes between them.
    std::lock_guard hold(client.connection_lock);
    client.connection.reset();
    client.reach_helper_again();
  }
  forget_cached_status(client);
}

// Works through a client made for this call alone. Its reach limit is set to zero before the
// restart request goes out.
void restart_running_helper(const SearchConfig& search) {
  auto client = make_helper_client(search, app_cache_dir(), nullptr, [] { return false; });
  client->reach.limit = std::chrono::milliseconds(0);
  restart_helper(*client);
}

std::optional<ChatLoaded> loaded_chat_info() {
  // The qualified name reaches the function of the outer namespace; unqualified, it would find
  // this one.
  const std::optional<ChatInfo> chat = quendral::loaded_chat_info();
  if (!chat) return std::nullopt;
  return ChatLoaded{chat->model_id, chat->on_graphics_device};
}

// The model may be loaded in this process, in the helper or in both, so both are told; the
// helper's reply is ignored.
void unload_chat_everywhere(HelperClient& client) {
  unload_chat_model();
  (void)with_helper_connection(client, Request{Request::Unload{}});
}

std::optional<Cost> ask_long_files_cost(HelperClient& client, const Rule& rule) {
  auto reply = with_helper_connection(client, Request{Request::LongFiles{rule}});
  if (!reply) return std::nullopt;
  const auto* answer = std::get_if<Reply::LongFiles>(&reply->value);
  if (answer == nullptr) return std::nullopt;
  return answer->cost;
}

LongFilesFigures long_files_figures(const Cost& cost) {
  return LongFilesFigures{cost.files, cost.passages, cost.bytes, cost.read, cost.back, cost.freed};
}

// The helper's chat model comes first, and this process's own is looked up only when the status
// names none. What meaning_runs holds comes from the status alone.
ModelsInMemory models_in_memory(const SharedHelperClient& client) {
  Status status = helper_status(client);
  ModelsInMemory models;
  models.chat_loaded = status.chat_loaded ? status.chat_loaded : loaded_chat_info();
  models.meaning_runs = std::move(status.meaning_runs);
  return models;
}

}  // namespace quendral::helper
