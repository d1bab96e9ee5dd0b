#pragma once
// `Request`: everything a client asks of the search helper, one JSON object
// on one line whose member "op" names what is asked. Sixteen kinds, in this
// order; the writer puts "op" first and every member after it in the order
// declared here, never leaving one out (a scope of none is null, an empty
// list []). The reader takes "op" anywhere, skips members it does not know,
// and refuses a member given twice, a required member missing, a value of
// the wrong type and a count that is not an exact integer.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/helper/json_writer.h"
#include "core/helper/long_files_rule.h"

namespace quendral::helper {

// The protocol number this program speaks; a hello without one is 1.
inline constexpr std::uint32_t kHelperProtocol = 2;

// The kind of search a find asks for; written as its bare name.
enum class FindKind : std::uint8_t { all, names, in_files, about, ask };

std::string_view find_kind_name(FindKind kind);

struct Request {
  struct Hello {
    std::string token;    // line 2 of index.addr
    std::string version;  // the program's version text
    std::uint32_t protocol = kHelperProtocol;
    bool operator==(const Hello&) const = default;
  };
  // A name search.
  struct Search {
    std::string query;
    std::optional<std::filesystem::path> scope;  // none: everywhere
    std::uint64_t max = 0;
    bool operator==(const Search&) const = default;
  };
  struct Find {
    std::string query;
    std::optional<std::filesystem::path> scope;
    FindKind kind = FindKind::all;
    std::uint64_t rows = 0;  // the most hits in each group
    // Names and words only, answered at once; the search by meaning, which
    // may wait on a model server, comes by a find without it. Written only
    // when set: a helper that knows nothing of it answers the whole find.
    bool about_later = false;
    bool operator==(const Find&) const = default;
  };
  struct Status {
    bool operator==(const Status&) const = default;
  };
  struct Passages {
    std::string query;
    std::optional<std::filesystem::path> scope;
    std::uint64_t bytes = 0;  // the most bytes of passage text
    bool operator==(const Passages&) const = default;
  };
  struct Size {
    std::filesystem::path path;
    bool operator==(const Size&) const = default;
  };
  struct IndexNow {
    bool operator==(const IndexNow&) const = default;
  };
  struct Forget {
    bool operator==(const Forget&) const = default;
  };
  struct Restart {
    bool operator==(const Restart&) const = default;
  };
  struct Ask {
    struct Turn {
      std::string question;
      std::string answer;
      bool operator==(const Turn&) const = default;
    };
    struct Source {
      std::filesystem::path path;
      std::string text;
      bool operator==(const Source&) const = default;
    };
    std::string model;
    bool cpu = false;
    bool think = false;
    std::vector<Turn> earlier;  // the conversation so far, oldest first
    std::string question;
    std::vector<Source> sources;
    bool operator==(const Ask&) const = default;
  };
  struct Unload {
    bool operator==(const Unload&) const = default;
  };
  struct Transcribe {
    std::vector<std::filesystem::path> paths;
    bool operator==(const Transcribe&) const = default;
  };
  struct TranscribePause {
    bool pause = false;
    bool stop = false;  // also drop every unfinished transcription
    bool operator==(const TranscribePause&) const = default;
  };
  struct Transcript {
    std::filesystem::path path;
    bool operator==(const Transcript&) const = default;
  };
  // A chess position search.
  struct Positions {
    std::uint64_t hash = 0;  // the Polyglot key
    std::uint64_t max = 0;
    bool operator==(const Positions&) const = default;
  };
  // The cost of changing to this long-files rule.
  struct LongFiles {
    Rule rule;
    bool operator==(const LongFiles&) const = default;
  };

  using Value = std::variant<Hello, Search, Find, Status, Passages, Size, IndexNow, Forget, Restart, Ask, Unload,
                             Transcribe, TranscribePause, Transcript, Positions, LongFiles>;
  Value value{Status{}};

  bool operator==(const Request&) const = default;
};

// The "op" texts, in the order of Request::Value.
inline constexpr std::array<std::string_view, 16> kRequestOps = {
    "hello",     "search",    "find",   "status",     "passages",         "size",
    "index_now", "forget",    "restart", "ask",       "unload",           "transcribe",
    "transcribe_pause",       "transcript",           "positions",        "long_files"};
static_assert(std::variant_size_v<Request::Value> == kRequestOps.size());

inline std::string_view request_op(const Request& request) { return kRequestOps[request.value.index()]; }

// The request's compact JSON text, without a line end; fails, giving no
// text, on a path that is not UTF-8.
Result<std::string> write_request_json(const Request& request);
// The member "scope": null for none, else the path.
Result<void> write_scope_field(JsonWriter& w, const std::optional<std::filesystem::path>& scope);
// One line, without its end. Nesting deeper than 128 levels is refused.
Result<Request> deserialize_request(std::string_view line);

}  // namespace quendral::helper
