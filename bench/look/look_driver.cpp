// One look for model servers, as the background look makes it, and exits:
// the program that bench/look.sh times against stand-in servers. Prints
// the milliseconds it took and, per server found, its kind and model count.
//
//   quendral_look_driver
#include <chrono>
#include <cstdio>
#include <string>

#include "core/config/search_config.h"
#include "core/meaning/servers/server_look.h"

int main() {
  using namespace quendral;
  const auto started = std::chrono::steady_clock::now();
  // Settings that name no server of their own: the seven places alone.
  const auto look = look_for_model_servers(default_search_config());
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("%lld\n", static_cast<long long>(took.count()));
  for (const FoundServer& server : look->servers)
    std::printf("%s %zu\n", std::string(server_kind_name(server.kind)).c_str(), server.models.size());
  return 0;
}
