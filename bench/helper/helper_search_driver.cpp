// A client of the search helper as a command of its own, for
// bench/helper_search.sh: reaches the helper of a cache folder as the
// program does (index.addr, the token, the hello, then one request line and
// its reply line over the same connection), asks one name search for every
// hit and writes each hit's path on a line.
//
// It is built from the protocol's own sources alone (the connection, the
// messages), without the rest of the core and the libraries behind it, so
// that its start costs what a small client's does.
//
//   quendral_helper_search_driver CACHE WORD      the hits, one path a line
//   quendral_helper_search_driver CACHE WORD --times   and, on stderr, where the time went
//   quendral_helper_search_driver CACHE --ready   waits until the index is "ready"
//   quendral_helper_search_driver CACHE --leave   tells the helper to leave
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

#include "core/helper/helper_address.h"
#include "core/helper/helper_connection.h"
#include "core/platform/version.h"

namespace quendral::helper {
namespace {

// A connection that the helper of `cache` has said hello on, or none.
std::optional<HelperConnection> reach(const std::filesystem::path& cache) {
  std::ifstream file(cache / "index.addr", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto address = parse_helper_address(text);
  if (!address) return std::nullopt;
  auto connection = HelperConnection::open(address->port);
  if (!connection) return std::nullopt;
  auto reply = round_trip(*connection, Request{Request::Hello{address->token, std::string(kProgramVersion),
                                                              kHelperProtocol}});
  if (!reply) return std::nullopt;
  const auto* hello = std::get_if<Reply::Hello>(&reply->value);
  if (hello == nullptr || !hello->same) return std::nullopt;
  return std::move(*connection);
}

int run(const std::filesystem::path& cache, const std::string& what, bool times) {
  if (what == "--ready") {
    for (int i = 0; i < 6000; ++i) {
      if (auto connection = reach(cache)) {
        auto reply = round_trip(*connection, Request{Request::Status{}});
        if (reply && std::holds_alternative<Status>(reply->value) &&
            std::get<Status>(reply->value).state == NameIndexState::ready) {
          std::cerr << std::get<Status>(reply->value).len << " names ready\n";
          return 0;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 1;
  }
  auto connection = reach(cache);
  if (!connection) return 1;
  if (what == "--leave") return round_trip(*connection, Request{Request::Restart{}}) ? 0 : 1;
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto request = write_request_json(Request{Request::Search{what, std::nullopt, UINT32_MAX}});
  if (!request) return 1;
  request->push_back('\n');
  if (!connection->send_line(*request)) return 1;
  std::string line;
  if (auto got = read_reply_line(*connection, line); !got || *got == 0) return 1;
  const auto line_in = Clock::now();
  auto reply = parse_reply(line);
  if (!reply || !std::holds_alternative<Results>(reply->value)) return 1;
  const auto read = Clock::now();
  const Results& results = std::get<Results>(reply->value);
  std::string out;
  out.reserve(line.size());
  for (const Hit& hit : results.hits) {
    out += hit.path.native();
    out += '\n';
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), stdout) == out.size() && std::fflush(stdout) == 0;
  if (times) {
    const auto us = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); };
    std::cerr << "hits " << results.hits.size() << ", reply " << line.size() << " bytes; the helper's search "
              << results.micros << " us; request out to reply in " << us(line_in - start) << " us; reading "
              << us(read - line_in) << " us; writing " << us(Clock::now() - read) << " us\n";
  }
  return written ? 0 : 1;
}

}  // namespace
}  // namespace quendral::helper

int main(int argc, char** argv) {
  const bool times = argc == 4 && std::string(argv[3]) == "--times";
  if (argc != 3 && !times) {
    std::cerr << "usage: quendral_helper_search_driver CACHE WORD|--ready|--leave [--times]\n";
    return 2;
  }
  return quendral::helper::run(argv[1], argv[2], times);
}
