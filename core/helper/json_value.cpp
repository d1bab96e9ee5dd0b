#include "core/helper/json_value.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace quendral::helper {

namespace {

using json = nlohmann::json;

Error refused(std::string text) { return Error::io(IoKind::InvalidInput, std::move(text)); }

// Builds the tree from the lexer's events. Open containers wait on a stack
// of their own and join their parent when they close, so nothing points
// into a vector that may grow.
class TreeBuilder {
 public:
  JsonValue root;
  std::string error;

  bool null() { return add(JsonValue{}); }
  bool boolean(bool b) {
    JsonValue v;
    v.kind = JsonValue::Kind::boolean;
    v.flag = b;
    return add(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t n) {
    JsonValue v;
    v.kind = JsonValue::Kind::unsigned_integer;
    v.unsigned_value = n;
    return add(std::move(v));
  }
  bool number_integer(json::number_integer_t n) {
    JsonValue v;
    v.kind = JsonValue::Kind::negative_integer;
    v.negative_value = n;
    return add(std::move(v));
  }
  bool number_float(json::number_float_t n, const json::string_t& written) {
    JsonValue v;
    v.kind = JsonValue::Kind::floating;
    v.float_value = n;
    v.text = written;
    return add(std::move(v));
  }
  bool string(json::string_t& s) {
    JsonValue v;
    v.kind = JsonValue::Kind::string;
    v.text = std::move(s);
    return add(std::move(v));
  }
  bool binary(json::binary_t&) { return fail("binary value"); }

  bool start_object(std::size_t) { return open(JsonValue::Kind::object); }
  bool start_array(std::size_t) { return open(JsonValue::Kind::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& k) {
    keys_.back() = std::move(k);
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    return fail(e.what());
  }

 private:
  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }

  bool add(JsonValue&& v) {
    if (open_.empty()) {
      root = std::move(v);
      return true;
    }
    JsonValue& top = open_.back();
    if (top.kind == JsonValue::Kind::array)
      top.elements.push_back(std::move(v));
    else
      top.members.push_back(JsonMember{std::move(keys_.back()), std::move(v)});
    return true;
  }

  bool open(JsonValue::Kind kind) {
    if (open_.size() >= kMaxJsonDepth) return fail("recursion limit exceeded");
    JsonValue v;
    v.kind = kind;
    open_.push_back(std::move(v));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    JsonValue done = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return add(std::move(done));
  }

  std::vector<JsonValue> open_;
  std::vector<std::string> keys_;  // per open object: the name of the member being read
};

}  // namespace

Result<JsonValue> parse_json_line(std::string_view line) {
  // The lexer takes a byte-order mark as nothing and a zero byte as the end
  // of the input; on the wire both are bytes that do not belong there.
  if (line.substr(0, 3) == "\xEF\xBB\xBF") return refused("byte-order mark before the value");
  if (line.find('\0') != std::string_view::npos) return refused("zero byte in the line");
  TreeBuilder builder;
  bool ok = false;
  try {
    ok = json::sax_parse(line.begin(), line.end(), &builder, json::input_format_t::json, true, false);
  } catch (const json::exception& e) {
    return refused(e.what());
  }
  if (!ok) return refused(builder.error.empty() ? std::string("not JSON") : std::move(builder.error));
  return std::move(builder.root);
}

}  // namespace quendral::helper
