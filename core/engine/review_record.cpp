/*
 * Turns a review into compact JSON and reads such text back into a review. Writing is direct,
 * while reading goes through small helpers: `field` finds a value in a record of either shape,
 * `json_integer` checks its range, and `read_mate` settles whether a score is a mate. Reading is
 * all or nothing: one ply that read_ply turns away makes read_review_json give none, so a caller
 * never gets part of a review. A field added to one side needs its counterpart on the other, under
 * the same name.
 */
#include "core/engine/review_record.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace quendral {

namespace {

using Json = nlohmann::ordered_json;

// Gives the number only if T can hold it, so that no value is cut short by the cast: 300 read as
// std::uint8_t gives none, as does 2.0, which JSON holds as a float.
template <class T>
std::optional<T> json_integer(const Json& value) {
  if (!value.is_number_integer()) return std::nullopt;
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n > static_cast<std::uint64_t>(std::numeric_limits<T>::max())) return std::nullopt;
    return static_cast<T>(n);
  }
  // Parsed text keeps numbers from 0 up as unsigned, so what arrives here is negative; for an
  // unsigned T the lower bound of 0 then turns it away.
  const auto n = value.get<std::int64_t>();
  if (n < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
      n > static_cast<std::int64_t>(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(n);
}

// The field `name` of a record given as an object or as an array of its
// fields in order; nullptr when it is missing.
const Json* field(const Json& record, std::string_view name, std::size_t index) {
  if (record.is_object()) {
    const auto at = record.find(std::string(name));
    return at == record.end() ? nullptr : &*at;
  }
  // An array shorter than `index` reads as a record without its last fields, so a new field can
  // only be added at the end of the order.
  if (record.is_array() && index < record.size()) return &record[index];
  return nullptr;
}

// The bounds are uneven on purpose: 1000 is still centipawns, 1001 and 1100 are mates, 1101 is
// centipawns again, and the same holds below zero.
bool folded_mate(std::int64_t value) { return (value > 1000 && value <= 1100) || (value < -1000 && value >= -1100); }

// Whether `value` is a mate: as the file says, where it says (a mate must
// lie where mates are folded), else as files before told them apart.
std::optional<bool> read_mate(const Json* flag, std::int32_t value) {
  if (!flag) return folded_mate(value);
  if (!flag->is_boolean()) return std::nullopt;
  const bool mate = flag->get<bool>();
  // A flag of true with 350 contradicts itself and fails the record; a flag of false with 1050 is
  // accepted and stays 10.5 pawns.
  if (mate && !folded_mate(value)) return std::nullopt;
  return mate;
}

std::optional<Ply> read_ply(const Json& record) {
  const Json* node = field(record, "node", 0);
  const Json* cp = field(record, "cp", 1);
  const Json* eval = field(record, "eval", 2);
  const Json* mark = field(record, "mark", 3);
  const Json* best = field(record, "best", 4);
  const Json* mate = field(record, "mate", 5);
  // `mark` and `mate` are not asked for here, since a record may lack either; the other five
  // fields must be there.
  if (!node || !cp || !eval || !best || !eval->is_string() || !best->is_array()) return std::nullopt;
  Ply ply;
  const auto n = json_integer<std::uint32_t>(*node);
  const auto c = json_integer<std::int32_t>(*cp);
  if (!n || !c) return std::nullopt;
  const std::optional<bool> is_mate = read_mate(mate, *c);
  if (!is_mate) return std::nullopt;
  ply.node = *n;
  ply.cp = *c;
  ply.mate = *is_mate;
  // The text follows the value: an older file wrote a mate's text for
  // every score beyond ten pawns.
  ply.eval = format_eval(ply.evaluation());
  // A missing or null mark means the move has none, but a mark that is present and is no integer
  // from 0 to 255 fails the whole ply.
  if (mark && !mark->is_null()) {
    ply.mark = json_integer<std::uint8_t>(*mark);
    if (!ply.mark) return std::nullopt;
  }
  for (const Json& move : *best) {
    if (!move.is_string()) return std::nullopt;
    ply.best.push_back(move.get<std::string>());
  }
  return ply;
}

}  // namespace

// The fields are set in the order of the indexes that read_ply and read_review_json use, and
// ordered_json keeps that order in the text.
std::string review_json(const Review& review) {
  Json plies = Json::array();
  for (const Ply& ply : review.plies) {
    Json record = Json::object();
    record["node"] = ply.node;
    record["cp"] = ply.cp;
    record["eval"] = ply.eval;
    record["mark"] = ply.mark ? Json(*ply.mark) : Json(nullptr);
    record["best"] = ply.best;
    record["mate"] = ply.mate;
    plies.push_back(std::move(record));
  }
  Json out = Json::object();
  out["engine"] = review.engine;
  out["start"] = review.start ? Json(*review.start) : Json(nullptr);
  out["plies"] = std::move(plies);
  out["total"] = review.total;
  out["done"] = review.done;
  out["error"] = review.error ? Json(review.error->debug_text()) : Json(nullptr);
  out["start_mate"] = review.start_mate;
  // The `replace` handler puts U+FFFD where a string is not valid UTF-8; the default handler would
  // throw from dump instead.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Review> read_review_json(std::string_view text) {
  // With exceptions turned off, broken JSON comes back as a discarded value, which the next line
  // turns into none.
  const Json record = Json::parse(text.begin(), text.end(), nullptr, false);
  if (record.is_discarded() || !(record.is_object() || record.is_array())) return std::nullopt;
  const Json* engine = field(record, "engine", 0);
  const Json* start = field(record, "start", 1);
  const Json* plies = field(record, "plies", 2);
  const Json* total = field(record, "total", 3);
  const Json* done = field(record, "done", 4);
  const Json* error = field(record, "error", 5);
  const Json* start_mate = field(record, "start_mate", 6);
  if (!engine || !plies || !total || !done || !engine->is_string() || !plies->is_array() || !done->is_boolean())
    return std::nullopt;
  Review review;
  review.engine = engine->get<std::string>();
  // `start_mate` is looked at only when there is a start value; without one it keeps its default
  // of false.
  if (start && !start->is_null()) {
    review.start = json_integer<std::int32_t>(*start);
    if (!review.start) return std::nullopt;
    const std::optional<bool> mate = read_mate(start_mate, *review.start);
    if (!mate) return std::nullopt;
    review.start_mate = *mate;
  }
  for (const Json& ply : *plies) {
    std::optional<Ply> read = read_ply(ply);
    if (!read) return std::nullopt;
    review.plies.push_back(std::move(*read));
  }
  const auto count = json_integer<std::uint64_t>(*total);
  if (!count) return std::nullopt;
  review.total = *count;
  review.done = done->get<bool>();
  // The error comes back as a message with its text as the argument, not with its former kind; a
  // value that is no string is kept as its JSON text.
  if (error && !error->is_null())
    review.error = Error::message("", {{"text", error->is_string() ? error->get<std::string>() : error->dump()}});
  return review;
}

}  // namespace quendral
