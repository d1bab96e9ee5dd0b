#include "core/helper/helper_main.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/config/config_loader.h"
#include "core/history/mount_table.h"
#include "core/helper/connection.h"
#include "core/helper/document_server.h"
#include "core/helper/helper_lock.h"
#include "core/helper/helper_token.h"
#include "core/helper/served_settings.h"
#include "core/helper/transcription_worker.h"
#include "core/index/name_index_file.h"
#include "core/index/name_index_handle.h"
#include "core/meaning/meaning_engine.h"
#include "core/platform/heap_release.h"
#include "core/platform/helper_log.h"
#include "core/indexer/index_pass.h"
#include "core/platform/atomic_write.h"
#include "core/platform/program_folders.h"
#include "core/platform/thread_priority.h"
#include "core/tools/ebook_converter.h"

namespace quendral::helper {
namespace {

std::string os_text(int code) { return std::strerror(code); }

Result<void> stop_with(std::string why) {
  log_line("helper stops: " + why);
  return Error::io(IoKind::Other, std::move(why));
}

bool make_cache_folder(const std::filesystem::path& folder, std::string& why) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    why = ec.message();
    return false;
  }
  return true;
}

// What the helper's name index is handed: it logs, leaves the kernel's
// virtual file systems alone, works only on a processor nothing else wants,
// and counts the user's free inotify watches itself unless
// QUENDRAL_FREE_WATCHES gives a number in their place (how the tests give a
// helper a small share).
NameIndexRunning helper_name_index_running() {
  NameIndexRunning running;
  running.log_problems = true;
  running.when_idle = true;
  running.virtual_mounts = [] { return history::virtual_file_system_mounts(); };
  if (const char* free = std::getenv("QUENDRAL_FREE_WATCHES"); free != nullptr && *free != '\0') {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(free, &end, 10);
    if (end != nullptr && *end == '\0') running.free_watches = n;
  }
  return running;
}

// The folders searched inside: the configured ones, or the home folder.
std::vector<std::string> searched_roots(const SearchConfig& search) {
  if (!search.text_roots.empty()) return search.text_roots;
  if (auto home = home_dir()) return {home->string()};
  return {};
}

// A loopback listener on a port the system picks; its port.
Result<std::uint16_t> bind_listener(OwnedFd& listener) {
  listener = OwnedFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener.is_open()) return Error::os(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return Error::os(errno);
  if (::listen(listener.get(), 128) != 0) return Error::os(errno);
  socklen_t length = sizeof address;
  if (::getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return Error::os(errno);
  return ntohs(address.sin_port);
}

}  // namespace

LeaveReason run_idle_loop(const HelperState& state, const IdleWatch& watch) {
  for (;;) {
    if (state.leaving->load()) return LeaveReason::asked;
    if (state.open_connections->load() == 0 && watch.limit) {
      std::lock_guard guard(state.last_close->lock);
      if (watch.now() - state.last_close->last_close >= *watch.limit) return LeaveReason::idle;
    }
    if (watch.sleep) watch.sleep(watch.every);
    else std::this_thread::sleep_for(watch.every);
  }
}

std::string leave_log_text(const HelperState& state) {
  return std::string("helper leaves: ") + (state.leaving->load() ? "an app asked it to, for new settings or its own version"
                                                                 : "no app asked for a while");
}

Result<void> helper_main(const std::vector<std::string>& args, const ErrorText& error_text) {
  // The name index's passes list large folders on every thread of the
  // pool: with the library's own settings each thread kept a heap of its
  // own, and what a pass freed stayed resident in them between passes.
  give_large_buffers_back();
  if (auto log = helper_log_path()) trim_helper_log(*log);
  log_line("helper starts, process " + std::to_string(::getpid()));
  secure_program_folders();

  const auto cache = app_cache_dir();
  if (!cache) return stop_with("no cache folder");

  SearchConfig search = load_search_config();
  Config config;  // for the transcription worker
  if (auto loaded = load_config()) config = std::move(*loaded);
  else config = default_config();
  config.search = search;

  std::string why;
  if (!make_cache_folder(*cache, why)) return stop_with(why);

  const bool stay = std::find(args.begin(), args.end(), "--stay") != args.end();

  // The lock comes before anything that touches the store or index.addr: a
  // second helper must leave everything as the first one has it.
  if (!make_cache_folder(*cache, why)) return stop_with(why);
  if (::chmod(cache->c_str(), 0700) != 0) return stop_with(os_text(errno));
  auto lock = take_helper_lock(*cache / "index.lock");
  if (!lock) return stop_with(error_text(lock.error()));
  if (!lock->has_value()) {
    log_line("another helper runs: this one leaves");
    return {};
  }
  OwnedFd lock_fd = std::move(**lock);

  std::shared_ptr<SearchStore> store;
  std::shared_ptr<EbookImagePull> ebook_image_pull;
  std::optional<std::string> store_problem;
  if (search.text) {
    OpenedStore opened = open_search_store(*cache, error_text);
    store = std::move(opened.store);
    store_problem = std::move(opened.problem);
    // The meaning engine is made once, at the start: a model server is not
    // contacted until the first vector is asked for.
    if (store && search.meaning) {
      if (auto engine = load_meaning_engine(search)) {
        std::lock_guard guard(store->meaning_engine_lock);
        store->meaning_engine = std::move(engine);
        store->meaning_on = true;
      }
    }
    // The document server's image and the e-book converter's are looked
    // for, or pulled meanwhile, before the first pass lists which formats
    // it reads.
    document_server_usable(tika_server(), error_text);
    ebook_image_pull = make_ebook_converter_usable(ebook_converter_setup(), error_text, [weak = std::weak_ptr(store)] {
      if (auto held = weak.lock()) held->index_now = true;
    });
  }

  HelperState state = fresh_helper_state();
  auto port = bind_listener(*state.listener);
  if (!port) return stop_with(error_text(port.error()));
  state.token = make_helper_token();
  state.settings_read = settings_read(config_file_path(), search, config.preview.ebooks);

  const std::filesystem::path addr = *cache / "index.addr";
  const std::string addr_text = std::to_string(*port) + "\n" + state.token + "\n";
  if (auto written = write_file_atomically(addr, addr_text, /*private_file=*/true); !written) {
    state.listener->close();
    return stop_with(error_text(written.error()));
  }

  // The name index loads index.bin and then follows the disk on a thread of
  // its own; name search answers from whatever it holds meanwhile.
  state.name_index = start_name_index_load(search, name_index_path(), helper_name_index_running());
  std::atomic<bool> index_stop{false};
  if (store) {
    state.roots = std::make_shared<const std::vector<std::string>>(searched_roots(search));
    std::lock_guard guard(store->configured_roots_lock);
    store->configured_roots = *state.roots;
  }
  state.store = store;
  state.store_problem = std::move(store_problem);
  // The text index's walks and reading passes, on a thread of their own,
  // told of the paths the name index sees change; like the name index's,
  // that work takes only a processor nothing else wants.
  StopFlag indexer_leave;
  if (store) {
    try {
      spawn_index_worker(*state.name_index, [=](Receiver<ChangedPaths> changes) {
        (void)run_this_thread_when_idle();
        run_indexer(store, search, indexer_leave, std::move(changes), error_text);
      });
    } catch (...) {
      return stop_with("the indexer thread could not start");
    }
  }
  // The transcription worker, for the helper's whole life; it prepares
  // nothing until a recording is queued, and ends at once when speech or
  // words in files are off.
  try {
    std::thread(transcription_worker, store, TranscriptionSettings{config.search, config.preview},
                TranscriptionWorker::ErrorText(error_text))
        .detach();
  } catch (...) {
    return stop_with("the transcription thread could not start");
  }
  {
    std::lock_guard guard(state.last_close->lock);
    state.last_close->last_close = std::chrono::steady_clock::now();
  }
  try {
    std::thread(accept_connections, state).detach();
  } catch (...) {
    std::_Exit(0);
  }

  IdleWatch watch;
  if (stay) watch.limit.reset();
  run_idle_loop(state, watch);

  index_stop = true;
  indexer_leave.request();
  std::error_code ignored;
  std::filesystem::remove(addr, ignored);
  log_line(leave_log_text(state));
  lock_fd.close();
  return {};
}

}  // namespace quendral::helper
