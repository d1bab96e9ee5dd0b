#pragma once
// The [chess] table: how game records are shown and how the engine runs,
// with each engine's own UCI options.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace quendral {

// One engine option as written in config.toml: any TOML value, kept as is.
// The engine code turns it into the engine's option command.
struct EngineOptionValue {
  enum class Kind { text, integer, floating, boolean, datetime, array, table };

  Kind kind = Kind::text;
  std::string text;  // a text, or a date-time exactly as written
  std::int64_t integer = 0;
  double floating = 0.0;
  bool boolean = false;
  std::vector<EngineOptionValue> array;
  std::vector<std::pair<std::string, EngineOptionValue>> table;  // ordered by key

  static EngineOptionValue of_text(std::string value);
  static EngineOptionValue of_integer(std::int64_t value);
  static EngineOptionValue of_float(double value);
  static EngineOptionValue of_bool(bool value);

  bool operator==(const EngineOptionValue&) const = default;
};

// Engine name -> option name -> value; both levels in byte order of the names.
using EngineOptions = std::map<std::string, std::map<std::string, EngineOptionValue>>;

struct ChessConfig {
  std::string notation = "figurines";  // or "letters"
  std::string board = "theme";         // "theme", "green", "brown"
  std::string book;                    // empty: the first book beside the game file
  std::string pieces = "auto";         // auto, pictures, octants, sextants, quadrants, halves, figurines
  bool analysis = false;
  std::string engine;  // empty: an installed Stockfish, else its container image
  std::uint32_t engine_time = 1000;  // ms
  std::uint32_t engine_lines = 3;
  std::uint32_t review_time = 500;  // ms
  std::string engine_limit = "time";  // "time", "depth", "nodes"
  std::uint32_t engine_depth = 20;    // half-moves
  std::uint64_t engine_nodes = 1000000;
  std::string review_limit = "time";
  std::uint32_t review_depth = 14;
  std::uint64_t review_nodes = 300000;
  EngineOptions engines;

  bool operator==(const ChessConfig&) const = default;
};

ChessConfig default_chess_config();

}  // namespace quendral
