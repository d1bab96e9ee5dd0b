#pragma once
// The objects of a PDF file: null, boolean, integer, real, name, string,
// array, dictionary (keys in the order they were written), stream and
// reference. A stream's bytes are a view: into the file's buffer, which the
// stream keeps alive, or into bytes of its own once they were replaced.

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quendral::pdf {

struct ObjectId {
  std::uint32_t number = 0;
  std::uint16_t generation = 0;
  auto operator<=>(const ObjectId&) const = default;
};

class PdfObject;

struct PdfNull {
  bool operator==(const PdfNull&) const = default;
};
struct PdfName {
  std::string bytes;  // without the slash, "#xx" escapes undone
  bool operator==(const PdfName&) const = default;
};
struct PdfString {
  std::string bytes;
  bool operator==(const PdfString&) const = default;
};
using PdfArray = std::vector<PdfObject>;

class PdfDict {
 public:
  using Entry = std::pair<std::string, PdfObject>;

  const PdfObject* get(std::string_view key) const;
  PdfObject* get(std::string_view key);
  // Replaces the entry in its place, or adds it at the end.
  void set(std::string key, PdfObject value);
  // Takes the entry out; none when there was none.
  std::optional<PdfObject> remove(std::string_view key);
  bool contains(std::string_view key) const { return get(key) != nullptr; }

  std::size_t size() const;
  bool empty() const;
  const std::vector<Entry>& entries() const { return entries_; }
  std::vector<Entry>& entries() { return entries_; }
  // Adds without looking for the key; dedupe() afterwards keeps the last of
  // each key in the place of its first. For the parser.
  void append_unchecked(std::string key, PdfObject value);
  void dedupe();

  bool operator==(const PdfDict&) const;

 private:
  std::vector<Entry> entries_;
};

class PdfStream {
 public:
  PdfDict dict;

  std::string_view data() const { return data_; }
  // Bytes that belong to another buffer, kept alive by `owner`.
  void set_view(std::shared_ptr<const std::string> owner, std::string_view data);
  // Bytes of its own.
  void set_data(std::string bytes);
  // Plain content: the new bytes, no Filter or DecodeParms, and a Length
  // that says how many there are.
  void set_plain_content(std::string bytes);

  bool operator==(const PdfStream& o) const;

 private:
  std::shared_ptr<const std::string> owner_;
  std::string_view data_;
};

class PdfObject {
 public:
  using Value = std::variant<PdfNull, bool, std::int64_t, double, PdfName, PdfString, PdfArray, PdfDict, PdfStream,
                             ObjectId>;

  PdfObject() = default;
  template <class T>
    requires std::is_constructible_v<Value, T&&>
  PdfObject(T&& v) : value(std::forward<T>(v)) {}

  static PdfObject name(std::string bytes) { return PdfObject(PdfName{std::move(bytes)}); }
  static PdfObject string(std::string bytes) { return PdfObject(PdfString{std::move(bytes)}); }
  static PdfObject integer(std::int64_t v) { return PdfObject(v); }
  static PdfObject real(double v) { return PdfObject(v); }

  bool is_null() const { return std::holds_alternative<PdfNull>(value); }
  const bool* as_bool() const { return std::get_if<bool>(&value); }
  const std::int64_t* as_int() const { return std::get_if<std::int64_t>(&value); }
  const double* as_real() const { return std::get_if<double>(&value); }
  // An integer or a real, as a double.
  std::optional<double> as_number() const;
  const std::string* as_name() const;
  const std::string* as_string() const;
  const PdfArray* as_array() const { return std::get_if<PdfArray>(&value); }
  PdfArray* as_array() { return std::get_if<PdfArray>(&value); }
  const PdfDict* as_dict() const { return std::get_if<PdfDict>(&value); }
  PdfDict* as_dict() { return std::get_if<PdfDict>(&value); }
  const PdfStream* as_stream() const { return std::get_if<PdfStream>(&value); }
  PdfStream* as_stream() { return std::get_if<PdfStream>(&value); }
  const ObjectId* as_ref() const { return std::get_if<ObjectId>(&value); }
  // The dictionary of a dictionary or of a stream.
  const PdfDict* dict_of() const;
  PdfDict* dict_of();
  bool is_name(std::string_view name) const;

  bool operator==(const PdfObject&) const = default;

  Value value;
};

inline std::size_t PdfDict::size() const { return entries_.size(); }
inline bool PdfDict::empty() const { return entries_.empty(); }

}  // namespace quendral::pdf
