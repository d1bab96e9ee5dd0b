// [chess]: how game records are shown and how the engine runs, with each
// engine's own options.

#include "core/config/record_reader.h"
#include "core/config/section_readers.h"

namespace quendral {

namespace {

// Any value, kept with its kind. Integers hold 64 signed bits; a float
// written finite must stay finite.
ReadResult<EngineOptionValue> option_value(const toml::Value& value) {
  // Only the array, table and date-time cases fill `out`; the others return a value made by their
  // own factory.
  EngineOptionValue out;
  switch (value.kind()) {
    case toml::ValueKind::String: return EngineOptionValue::of_text(*value.as_string());
    case toml::ValueKind::Integer: {
      const toml::Integer& n = *value.as_integer();
      // The signed test decides whether the number is kept; the unsigned one only picks the
      // message. 9223372036854775807 is kept, 9223372036854775808 gets the u64 message, and a
      // number beyond 64 bits gets the overflow one.
      if (n.fits_i64()) return EngineOptionValue::of_integer(n.as_i64());
      if (n.fits_u64()) return plain_problem_of("u64 value was too large", value);
      return plain_problem_of(std::string(toml::kIntegerOverflowed), value);
    }
    case toml::ValueKind::Float:
      // The flag is needed because the value alone would not tell an overflowed number from an
      // infinity written as such.
      if (value.as_float()->overflowed) return plain_problem_of(std::string(toml::kFloatOverflowed), value);
      return EngineOptionValue::of_float(value.as_float()->value);
    case toml::ValueKind::Boolean: return EngineOptionValue::of_bool(*value.as_bool());
    case toml::ValueKind::Array:
      out.kind = EngineOptionValue::Kind::array;
      // Items are read by recursion, so arrays and tables may nest. The first bad item ends the
      // whole read, and its problem is passed on without its position.
      for (const auto& item : value.as_array()->items) {
        auto element = option_value(item);
        if (!element) return std::move(element).problem();
        out.array.push_back(std::move(element).value());
      }
      return out;
    case toml::ValueKind::Table:
      out.kind = EngineOptionValue::Kind::table;
      for (const toml::Entry* entry : value.as_table()->by_key()) {
        auto element = option_value(entry->value);
        // Unlike in an array, each table level adds its entry to the problem on the way out.
        if (!element) return problem_under(std::move(element).problem(), *entry);
        out.table.emplace_back(entry->key, std::move(element).value());
      }
      return out;
    // Whatever is left is taken to be a date-time and kept as its text. The pointer is not tested,
    // so a new value kind needs its own case above.
    default:
      out.kind = EngineOptionValue::Kind::datetime;
      out.text = value.as_datetime()->text;
      return out;
  }
}

}  // namespace

// Expects two levels, engine and then option: `Threads = 4` under `[chess.engines.stockfish]` ends
// up as the integer 4 in `out["stockfish"]["Threads"]`.
ReadResult<EngineOptions> read_engine_options(const toml::Value& value) {
  const toml::Table* engines = value.as_table();
  if (!engines) return type_problem_of(value, "a map");
  EngineOptions out;
  for (const auto& engine : engines->entries) {
    const toml::Table* options = engine.value.as_table();
    if (!options) return problem_under(type_problem_of(engine.value, "a map"), engine);
    // Taken before the options are read, so an engine with an empty table still gets an entry.
    auto& held = out[engine.key];
    for (const auto& option : options->entries) {
      auto read = option_value(option.value);
      // The option is wrapped first and the engine around it, from the inside out.
      if (!read)
        return problem_under(problem_under(std::move(read).problem(), option), engine);
      held.insert_or_assign(option.key, std::move(read).value());
    }
  }
  return out;
}

ReadResult<ChessConfig> visit_chess_config_map(const toml::Value& value) {
  using C = ChessConfig;
  // Built once, on the first call. Node counts are read as 64-bit numbers and may pass 4294967295;
  // times, depths and lines are 32-bit.
  static const std::vector<RecordField<C>> fields = {
      record_field("notation", &C::notation, read_text_value),
      record_field("board", &C::board, read_text_value),
      record_field("book", &C::book, read_text_value),
      record_field("pieces", &C::pieces, read_text_value),
      record_field("analysis", &C::analysis, read_bool_value),
      record_field("engine", &C::engine, read_text_value),
      record_field("engine_time", &C::engine_time, read_u32_value),
      record_field("engine_lines", &C::engine_lines, read_u32_value),
      record_field("review_time", &C::review_time, read_u32_value),
      record_field("engine_limit", &C::engine_limit, read_text_value),
      record_field("engine_depth", &C::engine_depth, read_u32_value),
      record_field("engine_nodes", &C::engine_nodes, read_u64_value),
      record_field("review_limit", &C::review_limit, read_text_value),
      record_field("review_depth", &C::review_depth, read_u32_value),
      record_field("review_nodes", &C::review_nodes, read_u64_value),
      record_field("engines", &C::engines, read_engine_options),
  };
  // Reading starts from the defaults, so a field that `read_record` does not set keeps its
  // default. On a problem the partly filled record is dropped.
  ChessConfig out = default_chess_config();
  if (auto problem = read_record(value, "ChessConfig", fields, out)) return std::move(*problem);
  return out;
}

}  // namespace quendral
