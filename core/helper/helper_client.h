#pragma once
// The program's one client of its search helper, shared by the run loop,
// the job threads and the folder sizes: the connection behind its lock,
// the helper's status cached for half a second behind a second lock, and,
// once no helper could be reached, the program's own name index, until a
// helper is asked to start. A helper that holds index.lock but does not
// answer (stopped, or stuck) is waited for, not done without: the next
// exchange reaches it again.
// Every request but the status question waits for the connection lock
// (`with_helper_connection`); the status question never waits for it. A
// request whose reply may be long in coming (a find waiting on a model
// server) goes over a connection of its caller's (`helper_exchange_while`),
// so that it never holds the lock meanwhile.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/config/search_config.h"
#include "core/helper/helper_connection.h"
#include "core/helper/index_status.h"
#include "core/helper/reply.h"
#include "core/helper/request.h"

namespace quendral {
struct NameIndexHandle;
}

namespace quendral::helper {

// The reach: tries every 50 ms, has a helper started at 0, 3 and 8 s (the
// starter acts on its first call only) and gives up after 5 s, or 15 s when
// the session entry exists.
struct ReachTimes {
  std::chrono::milliseconds pause{50};
  std::chrono::milliseconds limit{5000};
  std::chrono::milliseconds limit_with_entry{15000};
  std::chrono::milliseconds start_at[3] = {std::chrono::milliseconds(0), std::chrono::milliseconds(3000),
                                           std::chrono::milliseconds(8000)};
};

inline constexpr std::chrono::milliseconds kStatusFresh{500};

struct CachedStatus {
  Status status;
  std::chrono::steady_clock::time_point at;
};

struct HelperClient {
  SearchConfig search;
  std::optional<std::filesystem::path> cache_folder;  // where index.addr, helper.log and index.bin are
  std::function<void(unsigned)> starter;              // start_helper in the program
  std::function<bool()> session_entry_exists;         // autostart_entry_exists in the program
  std::string version;
  std::uint32_t protocol = kHelperProtocol;
  ReachTimes reach;
  // Whether the program loads and keeps the name index by itself when no
  // helper answers. The one-shot commands only ask a running helper.
  bool may_index_by_itself = true;
  // [preview] `ebooks`, which the helper's reading of e-books follows.
  bool ebooks = false;
  // The program's own client: the first helper that answers its status is
  // asked to start again when it works by other settings than `search` and
  // `ebooks` (served_settings.h) or searches by meaning otherwise than
  // `search` says (served_meaning.h): a helper started before config.toml
  // was changed by hand. The one-shot commands leave a helper as it is.
  bool restarts_helper_of_other_settings = false;

  std::mutex connection_lock;
  std::optional<HelperConnection> connection;

  std::mutex status_lock;
  std::optional<CachedStatus> status_cache;

  // Set at most once.
  std::optional<std::string> newer_version() const;
  bool set_newer_version(const std::string& version);  // true for the call that set it
  // The own name index, loaded at most once; it stays loaded.
  std::shared_ptr<NameIndexHandle> own_name_index() const;
  // Whether the client works on its own name index now: no helper could
  // be reached, and every exchange gives nothing at once.
  bool uses_own_name_index() const { return own_index_in_use_.load(std::memory_order_acquire); }
  // Loads the own name index unless it is loaded and works on it; the
  // handle either way.
  std::shared_ptr<NameIndexHandle> start_own_name_index();
  // A helper is to be started: the next exchange reaches (and starts) one
  // again. The own name index answers meanwhile, and again when no helper
  // comes. Never waits.
  void reach_helper_again() { own_index_in_use_.store(false, std::memory_order_release); }

  // Whether the last reach of an exchange found a helper: one that
  // answered, or one that holds index.lock without answering.
  std::atomic<bool> reachable{false};
  // A run-loop status question started a refresh that has not ended.
  std::atomic<bool> refreshing{false};
  // A helper has answered the status question.
  std::atomic<bool> status_answered{false};

  ~HelperClient();

 private:
  mutable std::mutex set_once_lock_;
  std::atomic<bool> newer_set_{false};
  std::string newer_;
  std::atomic<bool> own_index_set_{false};
  std::atomic<bool> own_index_in_use_{false};
  std::shared_ptr<NameIndexHandle> own_index_;
};

using SharedHelperClient = std::shared_ptr<HelperClient>;

// A helper that accepts us, or none: no cache folder, a newer helper of
// another protocol (then `newer_version` is set, and logged once), or the
// reach limit passed.
std::optional<HelperConnection> connect_helper(HelperClient& client);
// The same with a reach limit of the caller's.
std::optional<HelperConnection> connect_helper(HelperClient& client, std::chrono::milliseconds limit);

// The client of this program, with its [search] and [preview] `ebooks`.
// The program runs warm_up_helper for it on a job (it renews the session
// entry and asks the status once, so the first connection, and the start
// of a helper, happen there).
SharedHelperClient new_helper_client(const SearchConfig& search, bool ebooks);

// A client with the given parts: what tests and one-shot commands build on.
SharedHelperClient make_helper_client(const SearchConfig& search, std::optional<std::filesystem::path> cache_folder,
                                      std::function<void(unsigned)> starter,
                                      std::function<bool()> session_entry_exists);

// The status with "state" "building", "len" 0 and "outdated" when a newer
// helper was met.
Status placeholder_status(const HelperClient& client);

// The helper's status for any thread; never fails. Younger than 500 ms it
// comes from the cache; with the connection busy elsewhere it is the old
// entry or the placeholder. When the client restarts a helper of other
// settings and the first answer shows one, that helper is told to leave
// and the status is the answer of the one started after it, waited for as
// long as for a helper the session entry starts.
Status helper_status(const SharedHelperClient& client);

// The run loop's question: never connects, sends or reads. A stale entry
// is returned as it is, and asks for at most one refresh at a time: its
// body is handed to `start_refresh`, which runs it on a thread (the
// program's job registry; none asks for no refresh). With no entry, the
// placeholder.
using RefreshStart = std::function<void(std::function<void()>)>;
Status helper_status_at_once(const SharedHelperClient& client, const RefreshStart& start_refresh);

// The body of a refresh: asks the status (helper_status) and lets the next
// refresh be asked for.
void refresh_helper_status(const SharedHelperClient& client);

// One exchange on the client's slot, the connection lock held by the
// caller: connects when the slot is empty, and after a failed round trip
// connects once more and repeats it once. None at once while the program
// works on its own name index.
std::optional<Reply> helper_exchange(HelperClient& client, std::optional<HelperConnection>& slot,
                                     const Request& request);

// helper_exchange for a request whose reply may be long in coming, on a
// slot of the caller's own, never the shared one: the wait for the reply
// asks `wanted` every kReplyWantedTick, and once it answers false it is
// given up and the connection dropped (its late reply is no one's).
inline constexpr std::chrono::milliseconds kReplyWantedTick{40};
struct AwaitedReply {
  std::optional<Reply> reply;  // none: no helper answered, or given up
  bool given_up = false;
};
AwaitedReply helper_exchange_while(HelperClient& client, std::optional<HelperConnection>& slot, const Request& request,
                                   const std::function<bool()>& wanted);

// The body of the client's warm-up job.
void warm_up_helper(SharedHelperClient client);

}  // namespace quendral::helper
