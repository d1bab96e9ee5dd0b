// A client of the search helper as a command of its own, for
// bench/helper_search.sh: reaches the helper of a cache folder as the
// program does (index.addr, the token, the hello), asks one name search for
// every hit and writes each hit's path on a line.
//
//   quendral_helper_search_driver CACHE WORD      the hits, one path a line
//   quendral_helper_search_driver CACHE --ready   waits until the index is "ready"
//   quendral_helper_search_driver CACHE --leave   tells the helper to leave
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "core/helper/helper_client.h"
#include "core/helper/helper_requests.h"

namespace quendral::helper {
namespace {

int run(const std::filesystem::path& cache, const std::string& what) {
  // No helper is started here: the script runs one.
  auto client = make_helper_client(default_search_config(), cache, nullptr, [] { return false; });
  if (what == "--leave") {
    restart_helper(*client);
    return 0;
  }
  if (what == "--ready") {
    for (int i = 0; i < 6000; ++i) {
      auto reply = with_helper_connection(*client, Request{Request::Status{}});
      if (reply && std::holds_alternative<Status>(reply->value) &&
          std::get<Status>(reply->value).state == NameIndexState::ready) {
        std::cerr << std::get<Status>(reply->value).len << " names ready\n";
        return 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
  }
  auto reply = with_helper_connection(*client, Request{Request::Search{what, std::nullopt, UINT32_MAX}});
  if (!reply || !std::holds_alternative<Results>(reply->value)) return 1;
  std::string out;
  for (const Hit& hit : std::get<Results>(reply->value).hits) {
    out += hit.path.native();
    out += '\n';
  }
  return std::fwrite(out.data(), 1, out.size(), stdout) == out.size() ? 0 : 1;
}

}  // namespace
}  // namespace quendral::helper

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: quendral_helper_search_driver CACHE WORD|--ready|--leave\n";
    return 2;
  }
  return quendral::helper::run(argv[1], argv[2]);
}
