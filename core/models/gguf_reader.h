#pragma once
// The one reader of GGUF files (versions 1 to 3): the built-in chat model is
// loaded with it (the whole header in one forward pass, then single tensors
// by name), and Properties reads a file's facts with it. Every size the file
// declares is held against a cap and against the bytes left in the file (or
// in the window a caller reads) before anything of that size is allocated or
// read, so a damaged or hostile file ends with an exact English text (the
// reader's own words, shown as they stand) and the kind of its fault, instead
// of exhausting memory.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/models/model_facts.h"

namespace quendral {

class RegularFile;

inline constexpr std::uint64_t kGgufMaxCount = 1ull << 30;  // counts and lengths; equal passes
inline constexpr unsigned kGgufMaxDepth = 64;
inline constexpr unsigned kGgufMaxDims = 4;

// What a reading allows. The defaults are the loader's; a facts reading of
// an unknown file is narrower in its sizes and more forgiving in its values.
struct GgufLimits {
  std::uint32_t lowest_version = 1;
  std::uint64_t max_count = kGgufMaxCount;  // tensors and metadata entries
  std::uint64_t max_name = kGgufMaxCount;   // keys and tensor names
  std::uint64_t max_text = kGgufMaxCount;   // text values
  std::uint64_t max_array = kGgufMaxCount;
  unsigned max_depth = kGgufMaxDepth;       // below a metadata value
  bool depth_counts_arrays_only = false;    // else every value counts
  unsigned max_dims = kGgufMaxDims;
  bool least_header_size = true;   // counts held against the bytes left
  bool strict_bools = true;        // a bool byte other than 0 or 1 fails
  bool empty_arrays_any_type = false;  // an empty array's element type unread
  bool accepted_tensor_types_only = true;
};

// The kind of fault a failed reading met, beside its text.
enum class GgufFault : std::uint8_t {
  None, Short, PastTheEnd, NotGguf, Version, TooMany, StringTooLong, ArrayTooLong, UnknownValueType, Dimensions,
  Other,
};

// The value types, numbered as the file numbers them.
enum class GgufType : std::uint32_t {
  U8 = 0, I8 = 1, U16 = 2, I16 = 3, U32 = 4, I32 = 5, F32 = 6, Bool = 7, String = 8, Array = 9,
  U64 = 10, I64 = 11, F64 = 12,
};

struct GgufValue {
  struct Array {
    GgufType element = GgufType::U8;
    std::vector<GgufValue> items;
  };
  GgufType type = GgufType::U8;
  // Unsigned integers and bools as u64, signed ones as i64, floats as double.
  std::variant<std::uint64_t, std::int64_t, double, std::string, std::shared_ptr<Array>> v;

  // "U64(7)", "F32(0.5)", "String(\"x\")", "Array([U8(1), U8(2)])".
  std::string debug() const;
};

// The element types of tensors the reader accepts (GGML's numbers).
enum class GgmlType : std::uint32_t {
  F32 = 0, F16 = 1, Q4_0 = 2, Q4_1 = 3, Q5_0 = 6, Q5_1 = 7, Q8_0 = 8, Q8_1 = 9, Q2_K = 10, Q3_K = 11,
  Q4_K = 12, Q5_K = 13, Q6_K = 14, Q8_K = 15, BF16 = 30,
};
bool is_accepted_ggml_type(std::uint32_t type);

struct GgufTensorEntry {
  std::vector<std::uint64_t> dims;  // outermost first
  GgmlType type = GgmlType::F32;
  std::uint64_t offset = 0;  // from the header's data_offset
};

struct GgufHeader {
  std::uint32_t version = 3;
  std::map<std::string, GgufValue, std::less<>> metadata;
  std::map<std::string, GgufTensorEntry, std::less<>> tensors;
  std::uint64_t data_offset = 0;
};

// The bytes of one tensor as the file stores them.
struct GgufTensor {
  GgmlType type = GgmlType::F32;
  std::vector<std::uint64_t> dims;  // outermost first
  std::vector<unsigned char> bytes;
};

// Where the reader takes its bytes: an open regular file (its first
// `length` bytes, through a buffer) or bytes in memory, read forward from a
// position it keeps, with the limits of this reading.
class GgufInput {
 public:
  GgufInput(const RegularFile& file, std::uint64_t length, const GgufLimits& limits = {});
  explicit GgufInput(std::string_view bytes, const GgufLimits& limits = {});

  const GgufLimits& limits() const { return limits_; }
  std::uint64_t length() const { return length_; }
  std::uint64_t position() const { return position_; }
  void seek(std::uint64_t position) { position_ = position; }
  std::uint64_t remaining() const { return position_ < length_ ? length_ - position_ : 0; }
  // Exactly `n` bytes at the position, or the system's text (an early end
  // of the file included: past `length` that is PastTheEnd, else Short).
  std::string read(void* out, std::uint64_t n);
  // The quick case of read(): the `n` bytes at the position when they are
  // wholly at hand (in the buffer, or in the memory read), passed over;
  // null (nothing done) when read() has to fetch them.
  [[gnu::always_inline]] const char* take(std::uint64_t n) {
    const char* at = nullptr;
    if (file_ == nullptr) {
      if (n > remaining()) return nullptr;
      at = memory_.data() + position_;
    } else {
      if (position_ < buffer_start_ || position_ - buffer_start_ > buffer_length_ ||
          n > buffer_length_ - (position_ - buffer_start_) || buffer_.empty())
        return nullptr;
      at = buffer_.data() + (position_ - buffer_start_);
    }
    position_ += n;
    return at;
  }

  // The kind of the first fault met; a failed step notes it.
  GgufFault fault() const { return fault_; }
  void note(GgufFault fault) {
    if (fault_ == GgufFault::None) fault_ = fault;
  }

 private:
  const RegularFile* file_ = nullptr;
  std::string_view memory_;
  std::uint64_t length_ = 0;
  std::uint64_t position_ = 0;
  GgufLimits limits_;
  GgufFault fault_ = GgufFault::None;
  std::vector<char> buffer_;
  std::uint64_t buffer_start_ = 0;
  std::uint64_t buffer_length_ = 0;
};

// Errors carry the reader's text, ready to show.
template <class T>
using GgufRead = ModelRead<T>;

// Reads from the input's start; leaves it after the tensor table.
GgufRead<GgufHeader> read_gguf_header(GgufInput& in);
GgufRead<GgufTensor> read_gguf_tensor(GgufInput& in, const GgufHeader& header, std::string_view name);

// The steps of the header's reading, with the same errors.
struct GgufCounts {
  std::uint32_t version = 3;
  std::uint64_t tensors = 0, entries = 0;
};
// Magic, version and the two counts, held against their caps and (when the
// limits ask) against the bytes left.
GgufRead<GgufCounts> read_gguf_counts(GgufInput& in);
GgufRead<std::uint64_t> read_gguf_count(GgufInput& in, std::uint32_t version);
// A text value, or a key or tensor name (`name`: held against that cap).
GgufRead<std::string> read_gguf_string(GgufInput& in, std::uint32_t version, bool name = false);
// A value of `type`; one not kept is checked as it is passed over, and
// comes back with its type only (texts and fixed-size arrays are skipped
// without being read).
GgufRead<GgufValue> read_gguf_value(GgufInput& in, std::uint32_t version, GgufType type, unsigned depth,
                                    bool keep = true);
GgufRead<GgufType> read_gguf_value_type(GgufInput& in);
// One entry of the tensor table: its name and entry (the type unchecked
// when the limits take every type).
GgufRead<std::pair<std::string, GgufTensorEntry>> read_gguf_tensor_info(GgufInput& in, std::uint32_t version);
// The least bytes a value of `type` takes in the file; a text and an array
// count only their length fields (and the element type).
std::uint64_t gguf_min_value_size(GgufType type, std::uint32_t version);

}  // namespace quendral
