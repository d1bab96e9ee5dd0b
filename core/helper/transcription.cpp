/*
 * Writes the state of the transcription queue and single transcripts as JSON and reads them back.
 * The queue's status contains the worker's state, which takes one of three shapes: a bare name, a
 * name with a text, or a name with two numbers. Writers and readers take the state names from one
 * table, indexed by the enum's value. A reader gives up at the first value that does not fit and
 * passes that error on; of the writers, only the one for the queue's status can fail, on a path.
 */
#include "core/helper/transcription.h"

#include <array>

#include "core/helper/record_reader.h"
#include "core/helper/value_set_forms.h"

namespace quendral::helper {

namespace {

// The order is that of TranscriptionState::Kind: downloading has the value 4 and finds its name at
// index 4. Name and kind are turned into each other by a plain cast, so a new state has to go to
// the same place in both lists.
constexpr std::array<std::string_view, 7> kStateNames = {"idle",        "working", "paused", "battery",
                                                         "downloading", "pulling", "off"};

// The pair has no member names, so position alone tells path from percent; the order must stay
// that of write_transcription_status.
Result<TranscriptionCurrent> read_current(const JsonValue& v) {
  auto t = read_tuple(v, 2);
  if (!t) return std::move(t).error();
  TranscriptionCurrent current;
  if (auto r = put(current.path, read_path((*t)[0])); !r) return std::move(r).error();
  if (auto r = put(current.percent, read_u8((*t)[1])); !r) return std::move(r).error();
  return current;
}

Result<TranscriptionStatus> read_status_object(const JsonValue& v) {
  // A key's position is its case number in the switch below: "left" is the fifth entry and arrives
  // as 4. Inserting a key therefore shifts the cases after it. The keys marked true are those
  // whose fields are not optional.
  static constexpr RecordKey kKeys[] = {{"waiting", true}, {"done", true}, {"failed", true}, {"current"},
                                        {"left"},          {"rate"},       {"state", true}};
  TranscriptionStatus s;
  auto r = read_record(v, "struct TranscriptionStatus", kKeys,
                       [&](std::size_t key, const JsonValue& x) -> Result<void> {
                         switch (key) {
                           case 0: return put(s.waiting, read_u64(x));
                           case 1: return put(s.done, read_u64(x));
                           case 2: return put(s.failed, read_u64(x));
                           case 3: return put(s.current, read_optional(x, read_current));
                           case 4: return put(s.left, read_optional(x, read_u64));
                           case 5: return put(s.rate, read_optional(x, read_f64));
                           // Index 6, "state", is the one left over; as the default it lets every
                           // way through the switch return a value.
                           default: return put(s.state, read_transcription_state(x));
                         }
                       });
  if (!r) return std::move(r).error();
  return s;
}

Result<Transcript> read_transcript_object(const JsonValue& v) {
  // As with the status, the positions are the case numbers, and "place", index 5, is taken by the
  // default.
  static constexpr RecordKey kKeys[] = {{"text", true}, {"finished", true}, {"failed", true},
                                        {"done", true}, {"length"},         {"place"}};
  Transcript t;
  auto r = read_record(v, "struct Transcript", kKeys, [&](std::size_t key, const JsonValue& x) -> Result<void> {
    switch (key) {
      case 0: return put(t.text, read_text(x));
      case 1: return put(t.finished, read_bool(x));
      case 2: return put(t.failed, read_bool(x));
      case 3: return put(t.done, read_u64(x));
      case 4: return put(t.length, read_optional(x, read_u64));
      default: return put(t.place, read_optional(x, read_u64));
    }
  });
  if (!r) return std::move(r).error();
  return t;
}

}  // namespace

std::string_view transcription_state_name(TranscriptionState::Kind kind) {
  return kStateNames[static_cast<std::size_t>(kind)];
}

void write_transcription_state(JsonWriter& w, const TranscriptionState& state) {
  const std::string_view name = kStateNames[static_cast<std::size_t>(state.kind)];
  // Only a state that carries something becomes an object: 5 of 20 bytes is written as
  // {"downloading":[5,20]}, and a stop as {"off":"the reason"}. The others are the bare string,
  // such as "idle".
  switch (state.kind) {
    case TranscriptionState::Kind::downloading:
      w.begin_object();
      w.key(name);
      w.begin_array();
      w.number(state.received);
      w.number(state.total);
      w.end_array();
      w.end_object();
      break;
    case TranscriptionState::Kind::pulling:
    case TranscriptionState::Kind::off:
      w.begin_object();
      w.key(name);
      w.string(state.text);
      w.end_object();
      break;
    default: w.string(name);
  }
}

Result<void> write_transcription_status(JsonWriter& w, const std::optional<TranscriptionStatus>& status) {
  if (!status) {
    w.null();
    return {};
  }
  const TranscriptionStatus& s = *status;
  w.begin_object();
  w.key("waiting");
  w.number(s.waiting);
  w.key("done");
  w.number(s.done);
  w.key("failed");
  w.number(s.failed);
  w.key("current");
  if (s.current) {
    w.begin_array();
    // On failure this returns with the array and the object still open, so the caller has to drop
    // the message and not write on.
    if (auto r = w.path(s.current->path); !r) return r;
    w.number(s.current->percent);
    w.end_array();
  } else {
    w.null();
  }
  w.key("left");
  w.number_or_null(s.left);
  w.key("rate");
  if (s.rate)
    w.f64(*s.rate);
  else
    w.null();
  w.key("state");
  write_transcription_state(w, s.state);
  w.end_object();
  return {};
}

void write_transcript(JsonWriter& w, const std::optional<Transcript>& transcript) {
  if (!transcript) return w.null();
  const Transcript& t = *transcript;
  w.begin_object();
  w.key("text");
  w.string(t.text);
  w.key("finished");
  w.boolean(t.finished);
  w.key("failed");
  w.boolean(t.failed);
  w.key("done");
  w.number(t.done);
  w.key("length");
  w.number_or_null(t.length);
  w.key("place");
  w.number_or_null(t.place);
  w.end_object();
}

Result<TranscriptionState> read_transcription_state(const JsonValue& v) {
  auto m = read_name_keyed(v, kStateNames, "enum TranscriptionState");
  if (!m) return std::move(m).error();
  TranscriptionState state;
  // A failed lookup has already returned, so the index is a row of kStateNames and the cast gives
  // the kind of the same place.
  state.kind = static_cast<TranscriptionState::Kind>(m->index);
  const std::string variant = "TranscriptionState::" + std::string(kStateNames[m->index]);
  switch (state.kind) {
    case TranscriptionState::Kind::downloading: {
      // The name alone is not enough here: the two numbers must come with it, received before
      // total, as they were written.
      auto d = required_detail(*m, "tuple variant " + variant);
      if (!d) return std::move(d).error();
      auto t = read_tuple(**d, 2);
      if (!t) return std::move(t).error();
      if (auto r = put(state.received, read_u64((*t)[0])); !r) return std::move(r).error();
      if (auto r = put(state.total, read_u64((*t)[1])); !r) return std::move(r).error();
      break;
    }
    case TranscriptionState::Kind::pulling:
    case TranscriptionState::Kind::off: {
      auto d = required_detail(*m, "newtype variant " + variant);
      if (!d) return std::move(d).error();
      if (auto r = put(state.text, read_text(**d)); !r) return std::move(r).error();
      break;
    }
    default:
      if (auto r = check_plain(*m, "unit variant " + variant); !r) return std::move(r).error();
  }
  // Fields that do not belong to the kind keep their defaults. A state whose kind is idle but
  // whose text is set is written as "idle" and so does not compare equal once read back.
  return state;
}

Result<std::optional<TranscriptionStatus>> read_transcription_status(const JsonValue& v) {
  return read_optional(v, read_status_object);
}

// Having no transcript is an ordinary answer and not an error, the counterpart of the null that
// write_transcript puts.
Result<std::optional<Transcript>> read_transcript(const JsonValue& v) {
  return read_optional(v, read_transcript_object);
}

}  // namespace quendral::helper
