#pragma once
// `Reply`: every line the search helper sends, one JSON object whose member
// "re" names its kind. Thirteen kinds, in this order. `Results`, `Found` and
// `Status` stand flat in the reply object beside "re"; `Transcript` and
// `Cost` are nested under one member, an object or null. The writer puts
// "re" first and never leaves out a member of its tables; the reader takes
// the members in any order, skips those it does not know, and refuses the
// whole line at the first fault: no caller ever gets part of a reply.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/base/result.h"
#include "core/helper/index_status.h"
#include "core/helper/json_value.h"
#include "core/helper/long_files_rule.h"
#include "core/helper/search_results.h"
#include "core/helper/transcription.h"

namespace quendral::helper {

// The kinds of reply, in the order of Reply::Value.
enum class ReplyTag : std::uint8_t {
  hello,
  results,
  found,
  games,
  passages,
  status,
  size,
  done,
  piece,
  answered,
  transcribing,
  transcript,
  long_files,
};

inline constexpr std::array<std::string_view, 13> kReplyTags = {
    "hello", "results", "found",    "games",        "passages",   "status",    "size",
    "done",  "piece",   "answered", "transcribing", "transcript", "long_files"};

struct Reply {
  struct Hello {
    bool same = false;                 // the program may use this helper
    std::optional<std::string> newer;  // the helper's version, when it speaks another protocol
    bool operator==(const Hello&) const = default;
  };
  // The answer to a chess position search; none when the helper cannot look.
  struct Games {
    struct Game {
      std::filesystem::path path;
      std::uint32_t game = 0;  // its number in the file
      bool operator==(const Game&) const = default;
    };
    std::optional<std::vector<Game>> games;
    bool operator==(const Games&) const = default;
  };
  struct Passages {
    struct Passage {
      std::filesystem::path path;
      std::string excerpts;      // the passages, joined by "\n[…]\n"
      std::uint64_t similar = 0;  // further files grouped with this one
      bool operator==(const Passage&) const = default;
    };
    std::vector<Passage> found;
    // The question could not be searched by meaning: the engine's words.
    std::optional<std::string> error;
    bool operator==(const Passages&) const = default;
  };
  // A folder's size as the store knows it, as of `time` (Unix seconds).
  struct Size {
    struct Figures {
      std::uint64_t bytes = 0;
      std::uint64_t files = 0;
      std::uint64_t time = 0;
      bool operator==(const Figures&) const = default;
    };
    std::optional<Figures> size;
    bool operator==(const Size&) const = default;
  };
  struct Done {
    bool operator==(const Done&) const = default;
  };
  // The next stretch of an Ask answer.
  struct Piece {
    std::string text;
    bool operator==(const Piece&) const = default;
  };
  // The end of an Ask answer; with an error when it failed.
  struct Answered {
    std::optional<std::string> error;
    bool operator==(const Answered&) const = default;
  };
  struct Transcribing {
    std::uint64_t files = 0;  // recordings this request added to the queue
    bool operator==(const Transcribing&) const = default;
  };
  struct Transcript {
    std::optional<helper::Transcript> transcript;
    bool operator==(const Transcript&) const = default;
  };
  struct LongFiles {
    std::optional<Cost> cost;  // none: the helper cannot work it out
    bool operator==(const LongFiles&) const = default;
  };

  using Value = std::variant<Hello, Results, Found, Games, Passages, helper::Status, Size, Done, Piece, Answered,
                             Transcribing, Transcript, LongFiles>;
  Value value{Done{}};

  ReplyTag tag() const { return static_cast<ReplyTag>(value.index()); }
  bool operator==(const Reply&) const = default;
};

static_assert(std::variant_size_v<Reply::Value> == kReplyTags.size());

inline std::string_view reply_tag_name(ReplyTag tag) { return kReplyTags[static_cast<std::size_t>(tag)]; }

// Appends the reply's compact JSON text, without a line end. On a path that
// is not UTF-8 it fails and leaves `out` as it was.
Result<void> write_reply_json(const Reply& reply, std::string& out);

// The reply that a parsed value holds.
Result<Reply> deserialize_reply(const JsonValue& value);
// The reply that one line holds: white space may stand around the object,
// nothing else after it; nesting deeper than 128 levels is refused.
Result<Reply> parse_reply(std::string_view line);
// The same reader, under the name the Ask exchange knows it by.
inline Result<Reply> deserialize_helper_reply(std::string_view line) { return parse_reply(line); }

}  // namespace quendral::helper
