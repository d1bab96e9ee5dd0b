/*
 * Reaches the search helper through its address file, exchanges requests with it and answers
 * status questions, falling back on the program's own name index when no helper is there. A status
 * question goes from the cache to an exchange, which connects if needed, and its answer goes back
 * into the cache. The connection and the cached status have separate locks, and helper_status does
 * not hold both at once. Values set once are published through atomic flags, so that they can be
 * read without a lock.
 */
#include "core/helper/helper_client.h"

#include <thread>

#include "core/base/utf8.h"

#include "core/helper/autostart_entry.h"
#include "core/helper/helper_address.h"
#include "core/helper/helper_lock.h"
#include "core/helper/helper_start.h"
#include "core/helper/served_meaning.h"
#include "core/helper/served_settings.h"
#include "core/history/mount_table.h"
#include "core/index/name_index_handle.h"
#include "core/index/name_search.h"
#include "core/platform/helper_log.h"
#include "core/platform/kept_file.h"
#include "core/platform/platform_facts.h"
#include "core/platform/program_folders.h"
#include "core/platform/version.h"

namespace quendral::helper {
namespace {

using Clock = std::chrono::steady_clock;

// Tells the reach loop what to do next: a failure before the hello may have a helper started, a
// failure at the hello is just tried again, since something did accept the connection, and the
// other two end the loop.
enum class TryOutcome { connected, newer_helper, failed_before_hello, failed_at_hello };

std::optional<std::string> read_address_file(const std::filesystem::path& file) {
  auto text = read_kept_file(file, 4096, KeptFileLinks::Refuse);
  if (!text || !*text) return std::nullopt;
  return std::move(**text);
}

// After a reach that got no connection: whether a helper holds index.lock
// all the same (stopped, or stuck), so that the program waits for it rather
// than doing without it. A newer helper of another protocol is not one.
bool helper_there_but_silent(const HelperClient& client) {
  return client.cache_folder && !client.newer_version() && helper_lock_held(*client.cache_folder / "index.lock");
}

// Notes what a reach found, and puts its connection in the slot.
void note_reach(HelperClient& client, std::optional<HelperConnection>& slot,
                std::optional<HelperConnection> connection) {
  // The slot is filled first because the next line reads it; the lock file is looked at only when
  // there is no connection.
  slot = std::move(connection);
  client.reachable.store(slot.has_value() || helper_there_but_silent(client));
}

TryOutcome try_helper_once(HelperClient& client, std::optional<HelperConnection>& out) {
  const auto text = read_address_file(*client.cache_folder / "index.addr");
  if (!text || !is_valid_utf8(*text)) return TryOutcome::failed_before_hello;
  const auto address = parse_helper_address(*text);
  if (!address) return TryOutcome::failed_before_hello;
  auto connection = HelperConnection::open(address->port);
  if (!connection) return TryOutcome::failed_before_hello;
  // The hello has to be the first exchange on a new connection; the connection is handed out only
  // after the helper has accepted it.
  Request hello{Request::Hello{address->token, client.version, client.protocol}};
  auto reply = round_trip(*connection, hello);
  if (!reply) return TryOutcome::failed_at_hello;
  const auto* answer = std::get_if<Reply::Hello>(&reply->value);
  if (answer == nullptr) return TryOutcome::failed_at_hello;
  if (answer->same) {
    out.emplace(std::move(*connection));
    return TryOutcome::connected;
  }
  // A refusal without a version is what a leaving helper sends, so the reach goes on and can find
  // its successor. A refusal with a version is final, because waiting would not change the
  // protocol.
  if (!answer->newer) return TryOutcome::failed_at_hello;
  if (client.set_newer_version(*answer->newer)) {
    log_to_helper_log(*client.cache_folder, "the helper is the newer version " + *answer->newer +
                                                ", which this app of " + client.version +
                                                " cannot talk to: it indexes by itself until it is restarted");
  }
  return TryOutcome::newer_helper;
}

// Asking for this status is what loads the own index and switches the client over to it. When the
// client may not index, or no handle comes back, the placeholder is returned unchanged.
Status own_index_status(HelperClient& client) {
  Status status = placeholder_status(client);
  if (!client.may_index_by_itself) return status;
  auto index = client.start_own_name_index();
  if (index) {
    status.state = index->state.load();
    status.len = live_entry_count(index->index);
    status.unwatched = index->unwatched_folders.load();
    status.late = index->rescan_seconds.load();
  }
  return status;
}

// When this reply is the first status a helper answered the client and
// shows a helper to be started again for the client's settings, why, as
// the log says it.
std::optional<std::string_view> first_answer_of_other_settings(HelperClient& client,
                                                               const std::optional<Reply>& reply) {
  const Status* status = reply ? std::get_if<Status>(&reply->value) : nullptr;
  // The flag is taken by the first status reply whatever the checks below find. The helper started
  // after a restart is therefore not judged again, which rules out an endless round of restarts.
  if (status == nullptr || client.status_answered.exchange(true)) return std::nullopt;
  if (!client.restarts_helper_of_other_settings) return std::nullopt;
  if (serves_other_meaning(client.search, *status))
    return "the helper searches by meaning otherwise than config.toml says";
  if (serves_other_settings(settings_read(config_file_path(), client.search, client.ebooks), status->settings))
    return "the helper works by other settings than config.toml has";
  return std::nullopt;
}

// The helper on the client's connection is told to leave; the status of
// the one started after it, whose start the session entry's longer reach
// waits for. The caller holds the connection lock.
std::optional<Reply> status_after_restart(HelperClient& client, std::string_view why) {
  log_to_helper_log(*client.cache_folder, std::string(why) + ": it is asked to start again");
  (void)helper_exchange(client, client.connection, Request{Request::Restart{}});
  client.connection.reset();
  note_reach(client, client.connection, connect_helper(client, client.reach.limit_with_entry));
  if (!client.connection) return std::nullopt;
  return helper_exchange(client, client.connection, Request{Request::Status{}});
}

}  // namespace

std::optional<std::string> HelperClient::newer_version() const {
  // The acquire load pairs with the release store in set_newer_version: once the flag is seen set,
  // the string is completely written and no longer changes, so it is read without the lock.
  if (!newer_set_.load(std::memory_order_acquire)) return std::nullopt;
  return newer_;
}

bool HelperClient::set_newer_version(const std::string& version) {
  std::lock_guard hold(set_once_lock_);
  if (newer_set_.load(std::memory_order_relaxed)) return false;
  newer_ = version;
  newer_set_.store(true, std::memory_order_release);
  return true;
}

std::shared_ptr<NameIndexHandle> HelperClient::own_name_index() const {
  if (!own_index_set_.load(std::memory_order_acquire)) return nullptr;
  return own_index_;
}

// The lock is held across the load, so two threads asking together get the same handle instead of
// loading twice.
std::shared_ptr<NameIndexHandle> HelperClient::start_own_name_index() {
  std::lock_guard hold(set_once_lock_);
  if (!own_index_set_.load(std::memory_order_relaxed)) {
    std::optional<std::filesystem::path> file;
    if (cache_folder) file = *cache_folder / "index.bin";
    NameIndexRunning running;
    running.virtual_mounts = [] { return history::virtual_file_system_mounts(); };
    own_index_ = start_name_index_load(search, file, std::move(running));
    own_index_set_.store(true, std::memory_order_release);
  }
  // Set on each call, not just on the first, because reach_helper_again clears it while the index
  // stays loaded.
  own_index_in_use_.store(true, std::memory_order_release);
  return own_index_;
}

HelperClient::~HelperClient() = default;

std::optional<HelperConnection> connect_helper(HelperClient& client) {
  if (!client.cache_folder) return std::nullopt;
  const bool entry = client.session_entry_exists && client.session_entry_exists();
  return connect_helper(client, entry ? client.reach.limit_with_entry : client.reach.limit);
}

std::optional<HelperConnection> connect_helper(HelperClient& client, std::chrono::milliseconds limit) {
  if (!client.cache_folder) return std::nullopt;
  const auto started = Clock::now();
  unsigned starts = 0;
  while (true) {
    std::optional<HelperConnection> connection;
    switch (try_helper_once(client, connection)) {
      case TryOutcome::connected:
        return connection;
      case TryOutcome::newer_helper:
        return std::nullopt;
      case TryOutcome::failed_before_hello: {
        const auto elapsed = Clock::now() - started;
        // The count of starts so far is also the index of the next start time, so it is checked
        // against 3 before the array is read. With the default times the first failed try starts a
        // helper at once and the second start comes after 3 s; the third, at 8 s, lies beyond the
        // 5 s limit and is reached only with the 15 s one.
        if (starts < 3 && elapsed >= client.reach.start_at[starts]) {
          if (client.starter) client.starter(starts);
          ++starts;
        }
        break;
      }
      case TryOutcome::failed_at_hello:
        break;
    }
    // Checked after a try, so even a limit of zero gives one try, and a slow try can run past the
    // limit.
    if (Clock::now() - started > limit) return std::nullopt;
    std::this_thread::sleep_for(client.reach.pause);
  }
}

SharedHelperClient make_helper_client(const SearchConfig& search, std::optional<std::filesystem::path> cache_folder,
                                      std::function<void(unsigned)> starter,
                                      std::function<bool()> session_entry_exists) {
  auto client = std::make_shared<HelperClient>();
  client->search = search;
  client->cache_folder = std::move(cache_folder);
  client->starter = std::move(starter);
  client->session_entry_exists = std::move(session_entry_exists);
  client->version = std::string(kProgramVersion);
  client->protocol = kHelperProtocol;
  return client;
}

SharedHelperClient new_helper_client(const SearchConfig& search, bool ebooks) {
  SharedHelperClient client = make_helper_client(search, app_cache_dir(), start_helper, autostart_entry_exists);
  client->ebooks = ebooks;
  client->restarts_helper_of_other_settings = true;
  return client;
}

Status placeholder_status(const HelperClient& client) {
  Status status;
  status.state = NameIndexState::building;
  status.len = 0;
  status.outdated = client.newer_version();
  return status;
}

// With an empty `wanted` the wait cannot be given up, so dropping that flag loses nothing.
std::optional<Reply> helper_exchange(HelperClient& client, std::optional<HelperConnection>& slot,
                                     const Request& request) {
  return helper_exchange_while(client, slot, request, {}).reply;
}

// Without `wanted`, the reply is awaited as long as the connection's own
// time-out lets it be.
AwaitedReply helper_exchange_while(HelperClient& client, std::optional<HelperConnection>& slot, const Request& request,
                                   const std::function<bool()>& wanted) {
  if (client.uses_own_name_index()) return {};
  // The second round is for a kept connection whose helper has gone since the last exchange. The
  // request may thus be sent twice, so it has to bear repeating.
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!slot) {
      note_reach(client, slot, connect_helper(client));
      if (!slot) return {};
    }
    std::optional<Result<Reply>> reply =
        wanted ? round_trip_while(*slot, request, wanted, kReplyWantedTick) : round_trip(*slot, request);
    // Two layers are tested: an empty optional means that the caller gave up waiting, a failed
    // result inside it that the round trip broke.
    if (reply && *reply) return AwaitedReply{std::move(**reply), false};
    // Emptied in both cases: the next attempt connects only for an empty slot, and a reply still
    // under way would otherwise be read as the answer to a later request.
    slot.reset();
    if (!reply) return AwaitedReply{std::nullopt, true};
  }
  return {};
}

Status helper_status(const SharedHelperClient& client) {
  std::optional<CachedStatus> entry;
  {
    std::lock_guard hold(client->status_lock);
    entry = client->status_cache;
  }
  const auto fresh = [](const CachedStatus& e) {
    const auto now = Clock::now();
    return e.at > now || now - e.at < kStatusFresh;
  };
  if (entry && fresh(*entry)) return entry->status;
  // Tried, not waited for: another thread may hold this lock through a whole reach, which can take
  // many seconds.
  std::unique_lock connection(client->connection_lock, std::try_to_lock);
  if (!connection.owns_lock()) return entry ? entry->status : placeholder_status(*client);
  Status result;
  auto reply = helper_exchange(*client, client->connection, Request{Request::Status{}});
  // Runs under the same hold of the connection lock, so no other request slips in between the
  // restart and the new helper's status.
  if (const auto why = first_answer_of_other_settings(*client, reply)) reply = status_after_restart(*client, *why);
  if (reply && std::holds_alternative<Status>(reply->value)) {
    result = std::get<Status>(std::move(reply->value));
  } else if (entry && client->reachable.load()) {
    return entry->status;  // keeps its old time, so the next call asks again
  } else if (client->reachable.load()) {
    result = placeholder_status(*client);
  } else {
    // Reached only when the last reach found neither an answering helper nor a held lock file.
    // From here on exchanges return at once, until a helper is asked for again.
    result = own_index_status(*client);
  }
  connection.unlock();
  // Taken after the exchange: if the reach lasted 2 s, a time from before it would make the new
  // entry stale as soon as it is stored.
  const auto now = Clock::now();
  std::lock_guard hold(client->status_lock);
  client->status_cache = CachedStatus{result, now};
  return result;
}

void refresh_helper_status(const SharedHelperClient& client) {
  (void)helper_status(client);
  // Cleared last, when the new status is already cached, so that a caller who finds the flag free
  // also finds the fresh entry.
  client->refreshing.store(false);
}

Status helper_status_at_once(const SharedHelperClient& client, const RefreshStart& start_refresh) {
  std::optional<CachedStatus> entry;
  {
    std::lock_guard hold(client->status_lock);
    entry = client->status_cache;
  }
  const auto now = Clock::now();
  if (entry && (entry->at > now || now - entry->at < kStatusFresh)) return entry->status;
  // The callback is tested before the flag is taken; otherwise a call without one would leave the
  // flag set and block later refreshes. The callback must run the body it is given, since that
  // body clears the flag. The captured pointer keeps the client alive until then.
  if (start_refresh && !client->refreshing.exchange(true)) start_refresh([client] { refresh_helper_status(client); });
  return entry ? entry->status : placeholder_status(*client);
}

// Rewrites the session entry only if the program it names still exists and the text would differ,
// so an up-to-date entry is left untouched. Failing to renew it does not stop the status question.
void warm_up_helper(SharedHelperClient client) {
  if (const auto path = autostart_entry_path()) {
    if (auto text = read_kept_file(*path, 65536, KeptFileLinks::Follow); text && *text) {
      if (const auto program = read_autostart_exec(**text)) {
        std::error_code ec;
        if (std::filesystem::exists(*program, ec)) {
          const std::string now = write_autostart_entry(*program, flatpak_app_id());
          if (now != **text) (void)set_index_service(*program);
        }
      }
    }
  }
  (void)helper_status(client);
}

}  // namespace quendral::helper
