#pragma once
// Thrift's compact protocol as Parquet writes its footer and page headers:
// field headers, zigzag varints, binaries, lists, and the skipping of
// anything not asked for. Every length is checked against the bytes left,
// and nesting is capped.

#include <cstdint>
#include <string>
#include <string_view>

namespace quendral {

enum class ThriftType : std::uint8_t {
  Stop = 0,
  True = 1,
  False = 2,
  Byte = 3,
  I16 = 4,
  I32 = 5,
  I64 = 6,
  Double = 7,
  Binary = 8,
  List = 9,
  Set = 10,
  Map = 11,
  Struct = 12,
};

struct ThriftField {
  ThriftType type = ThriftType::Stop;
  std::int16_t id = 0;
};

// Reads from the front of `bytes`; the first fault sets `failed`, after
// which every read gives zero values.
class ThriftReader {
 public:
  explicit ThriftReader(std::string_view bytes) : bytes_(bytes) {}

  bool failed() const { return failed_; }
  std::size_t consumed() const { return at_; }

  // Within a struct: the next field, Stop at its end. `last` is the id of
  // the field before (0 at the start).
  ThriftField field(std::int16_t last);
  bool boolean(const ThriftField& f) { return f.type == ThriftType::True; }
  std::int64_t integer();  // i16, i32 or i64: a zigzag varint
  double real();
  std::string binary();
  // A list's element type and count (the count at most the bytes left).
  std::uint64_t list(ThriftType& element);
  // A list element of type bool is one byte.
  bool list_boolean();
  void skip(ThriftType type, int depth = 0);
  // Counts a nesting level down; false (and failed) past the cap.
  bool enter();
  void leave() { --depth_; }

  // A struct's fields, in order, each handed to `on_field`, which reads or
  // skips its value; the nesting is counted. False after a fault.
  template <class OnField>
  bool fields(OnField on_field) {
    if (!enter()) return false;
    std::int16_t last = 0;
    for (;;) {
      const ThriftField f = field(last);
      if (failed_ || f.type == ThriftType::Stop) break;
      on_field(f);
      last = f.id;
    }
    leave();
    return !failed_;
  }

 private:
  std::uint64_t varint();
  bool fail() {
    failed_ = true;
    return false;
  }

  std::string_view bytes_;
  std::size_t at_ = 0;
  int depth_ = 0;
  bool failed_ = false;
};

}  // namespace quendral
