/*
 * Builds engine option values by setting the kind and the one field that goes with it; the other
 * fields keep their defaults, so comparing two values of the same kind comes down to that field.
 */
#include "core/config/chess_config.h"

namespace quendral {

EngineOptionValue EngineOptionValue::of_text(std::string value) {
  EngineOptionValue v;
  v.kind = Kind::text;
  v.text = std::move(value);
  return v;
}

EngineOptionValue EngineOptionValue::of_integer(std::int64_t value) {
  EngineOptionValue v;
  v.kind = Kind::integer;
  v.integer = value;
  return v;
}

EngineOptionValue EngineOptionValue::of_float(double value) {
  EngineOptionValue v;
  v.kind = Kind::floating;
  v.floating = value;
  return v;
}

EngineOptionValue EngineOptionValue::of_bool(bool value) {
  EngineOptionValue v;
  v.kind = Kind::boolean;
  v.boolean = value;
  return v;
}

ChessConfig default_chess_config() { return ChessConfig{}; }

}  // namespace quendral
