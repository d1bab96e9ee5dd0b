/*
 * Turns notebook JSON into plain text in one pass over parser events, appending to the string
 * named by the caller's seed. Open objects and arrays sit on a stack of frames, whose seeds say
 * where text goes and how keys are read. A key fixes the seed of the value after it through
 * notebook_map_value, an array hands its own seed to its elements, and strings reached in Text
 * mode are appended. Output text waits in its cell's frame until the cell closes. A handler that
 * returns false ends the parse.
 */
#include "core/extract/notebook_text.h"

#include <nlohmann/json.hpp>
#include "core/extract/byte_regex.h"

#include <deque>

#include "core/text/utf8_cut.h"

namespace quendral {
namespace {

using json = nlohmann::json;

// Ends the current line at most once: text already ending in a line feed gets no second one, while
// an empty target does get one.
void line_feed(std::string& target, std::size_t limit) {
  if ((target.empty() || target.back() != '\n') && target.size() < limit) target.push_back('\n');
}

void append_cut(std::string& target, std::string_view piece, std::size_t limit) { append_within(target, piece, limit); }

class NotebookWalk final : public nlohmann::json_sax<json> {
 public:
  explicit NotebookWalk(const NotebookSeed& seed) : root_(seed) {}

  bool null() override { return scalar(Scalar::Null, {}); }
  bool boolean(bool) override { return scalar(Scalar::Other, {}); }
  bool number_integer(number_integer_t) override { return scalar(Scalar::Other, {}); }
  bool number_unsigned(number_unsigned_t) override { return scalar(Scalar::Other, {}); }
  bool number_float(number_float_t, const string_t&) override { return scalar(Scalar::Other, {}); }
  bool string(string_t& s) override { return scalar(Scalar::String, s); }
  bool binary(binary_t&) override { return scalar(Scalar::Other, {}); }

  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool key(string_t& k) override {
    Frame& f = frames_.back();
    if (f.skipping) return true;
    // The decision is kept in the frame until the value's own event arrives; an outputs seed
    // points at this frame's string.
    f.next = notebook_map_value(f.seed, k, f.outputs, f.next_known, f.next_line);
    return true;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    fail();
    return false;
  }

 private:
  enum class Scalar { Null, String, Other };
  struct Frame {
    bool object = false;
    bool skipping = false;
    NotebookSeed seed;
    // Held back until the object closes, so a cell's outputs follow its source even when the
    // "outputs" key comes first.
    std::string outputs;
    NotebookSeed next{};
    bool next_known = false;
    bool next_line = false;
  };

  // The seed of the value now beginning; `known` false drops it.
  NotebookSeed seed_here(bool& known) {
    if (frames_.empty()) {
      known = true;
      return root_;
    }
    Frame& f = frames_.back();
    // Whatever lies below a dropped value is dropped too, whatever its keys.
    if (f.skipping) {
      known = false;
      return f.seed;
    }
    if (f.object) {
      known = f.next_known;
      return f.next;
    }
    // So the objects in a "cells" array are read as cells, and the strings in a "source" array as
    // text.
    known = true;
    return f.seed;
  }

  // After a value: the line feed a text array or a key row calls for.
  void value_done() {
    if (frames_.empty()) return;
    Frame& f = frames_.back();
    if (f.skipping) return;
    if (f.object) {
      if (f.next_known && f.next_line) line_feed(*f.seed.target, f.seed.limit);
      f.next_known = false;
    } else if (f.seed.mode == NotebookMode::Text) {
      // ["a\n", "b"] becomes "a\nb\n": the first element already ends its line, the second is
      // given a line feed.
      line_feed(*f.seed.target, f.seed.limit);
    }
  }

  bool scalar(Scalar kind, std::string_view s) {
    bool known = false;
    const NotebookSeed seed = seed_here(known);
    if (known && seed.mode == NotebookMode::Text) {
      // Only text positions are strict: a number there fails the walk, a null adds no text, and
      // scalars in other modes are ignored.
      if (kind == Scalar::Other) return type_error();
      if (kind == Scalar::String) {
        // Noise goes before the cut, so it uses up none of the limit.
        std::string kept(s);
        ByteRegex::global_replace(&kept, notebook_noise_re(), "");
        append_cut(*seed.target, kept, seed.limit);
      }
    }
    value_done();
    return true;
  }

  bool open(bool object) {
    // Dropped containers count as well; the outermost one is level 1, and level 129 fails.
    if (++depth_ > NOTEBOOK_NESTING_LIMIT) {
      fail();
      return false;
    }
    bool known = false;
    const NotebookSeed seed = seed_here(known);
    if (known && seed.mode == NotebookMode::Text && object) return type_error();
    Frame f;
    f.object = object;
    f.skipping = !known;
    f.seed = seed;
    frames_.push_back(std::move(f));
    return true;
  }

  void flush_outputs(Frame& f) {
    if (!f.object || f.skipping || f.outputs.empty()) return;
    append_cut(*f.seed.target, f.outputs, f.seed.limit);
    line_feed(*f.seed.target, f.seed.limit);
    f.outputs.clear();
  }

  bool close() {
    --depth_;
    // The outputs live in the frame, so they are handed on before it is popped; value_done then
    // sees the parent, whose line feed may be due.
    flush_outputs(frames_.back());
    frames_.pop_back();
    value_done();
    return true;
  }

  bool type_error() {
    fail();
    return false;
  }

  // A failure inside objects still hands on their outputs, innermost first.
  void fail() {
    for (auto it = frames_.rbegin(); it != frames_.rend(); ++it) flush_outputs(*it);
    frames_.clear();
  }

  NotebookSeed root_;
  std::deque<Frame> frames_;  // a deque: seeds point into its frames
  int depth_ = 0;
};

}  // namespace

const ByteRegex& notebook_noise_re() {
  // Built on the first call and shared afterwards. "\x1b[0;31mError" is left as "Error".
  static const ByteRegex pattern(
      R"(\x1b(\[[0-?]*[ -/]*[@-~]|[()*+].|\][^\x07\x1b]*(\x07|\x1b\\))|data:[A-Za-z0-9/.+;=-]*;base64,[A-Za-z0-9+/=]+)");
  return pattern;
}

NotebookSeed notebook_map_value(const NotebookSeed& object, std::string_view key, std::string& outputs, bool& known,
                                bool& line_after) {
  NotebookSeed s{object.target, object.limit, NotebookMode::Text};
  known = true;
  line_after = false;
  switch (object.mode) {
    case NotebookMode::Document:
      if (key == "cells") return {object.target, object.limit, NotebookMode::Cell};
      // A worksheet is read like a document, so its own "cells" key is found by the line above.
      if (key == "worksheets") return {object.target, object.limit, NotebookMode::Document};
      break;
    case NotebookMode::Cell:
      if (key == "source" || key == "input" || key == "code" || key == "text") {
        line_after = true;
        return s;
      }
      // The separate buffer has its own limit, so one cell's outputs cannot fill the whole target.
      if (key == "outputs") return {&outputs, NOTEBOOK_OUTPUT_LIMIT, NotebookMode::Output};
      break;
    case NotebookMode::Output:
      if (key == "text" || key == "ename" || key == "evalue") {
        line_after = true;
        return s;
      }
      if (key == "data") return {object.target, object.limit, NotebookMode::Data};
      break;
    case NotebookMode::Data:
      if (key == "text/plain") {
        line_after = true;
        return s;
      }
      break;
    // The walk never asks this, since open rejects an object in Text mode.
    case NotebookMode::Text:
      break;
  }
  known = false;
  return s;
}

bool notebook_text(std::string_view json_text, const NotebookSeed& seed) {
  NotebookWalk walk(seed);
  return json::sax_parse(json_text.begin(), json_text.end(), &walk);
}

}  // namespace quendral
