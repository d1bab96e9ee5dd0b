#pragma once
// Test helper: the bytes of a GGUF header (little-endian, as a GGUF writer
// lays them out), built key by key and tensor by tensor. The tests' and the
// benches' model files are written on it.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quendral::testing {

class GgufBytes {
 public:
  explicit GgufBytes(std::uint32_t version = 3) : version_(version) {}

  GgufBytes& u32(const std::string& key, std::uint32_t v) { return entry(key, 4, [&] { put(v, 4); }); }
  GgufBytes& i32(const std::string& key, std::int32_t v) { return entry(key, 5, [&] { put(static_cast<std::uint32_t>(v), 4); }); }
  GgufBytes& u64(const std::string& key, std::uint64_t v) { return entry(key, 10, [&] { put(v, 8); }); }
  GgufBytes& f32(const std::string& key, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return entry(key, 6, [&] { put(bits, 4); });
  }
  GgufBytes& text(const std::string& key, const std::string& v) { return entry(key, 8, [&] { str(v); }); }
  // An array of `count` elements of a fixed-size type, each `size` bytes
  // (only `written` of them present, for a count the reader refuses).
  GgufBytes& array(const std::string& key, std::uint32_t type, std::uint64_t count, std::size_t size,
                   std::uint64_t written = UINT64_MAX) {
    return entry(key, 9, [&] {
      put(type, 4);
      put(count, 8);
      meta_.append(std::min(count, written) * size, '\0');
    });
  }
  GgufBytes& strings(const std::string& key, std::uint64_t count) {
    return entry(key, 9, [&] {
      put(8, 4);
      put(count, 8);
      for (std::uint64_t i = 0; i < count; ++i) str("tok" + std::to_string(i));
    });
  }
  // Raw value bytes after the key and type: for values a writer would not make.
  GgufBytes& raw(const std::string& key, std::uint32_t type, const std::string& value) {
    return entry(key, type, [&] { meta_ += value; });
  }
  // `dims` innermost first, as the file keeps them; `offset` from the start
  // of the tensor data.
  GgufBytes& tensor(const std::string& name, std::vector<std::uint64_t> dims, std::uint32_t type,
                    std::uint64_t offset = 0) {
    std::string saved;
    saved.swap(meta_);
    str(name);
    put(dims.size(), 4);
    for (std::uint64_t d : dims) put(d, 8);
    put(type, 4);
    put(offset, 8);
    tensors_ += meta_;
    meta_.swap(saved);
    ++tensor_count_;
    return *this;
  }
  // Claims more tensors than are written.
  GgufBytes& claim_tensors(std::uint64_t n) {
    claimed_tensors_ = n;
    return *this;
  }

  std::string bytes() const {
    std::string out = "GGUF";
    auto put_to = [&](std::uint64_t v, int n) {
      for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put_to(version_, 4);
    put_to(claimed_tensors_ ? claimed_tensors_ : tensor_count_, 8);
    put_to(entries_, 8);
    return out + meta_ + tensors_;
  }

  // The header padded with zero bytes to the alignment where tensor data
  // begins.
  std::string aligned_bytes(std::size_t alignment = 32) const {
    std::string out = bytes();
    out.append((alignment - out.size() % alignment) % alignment, '\0');
    return out;
  }

  // Little-endian bytes of `v`, `n` of them: for raw values.
  static std::string le(std::uint64_t v, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  }

 private:
  template <class Value>
  GgufBytes& entry(const std::string& key, std::uint32_t type, Value value) {
    str(key);
    put(type, 4);
    value();
    ++entries_;
    return *this;
  }
  void put(std::uint64_t v, int n) { meta_ += le(v, n); }
  void str(const std::string& s) {
    put(s.size(), 8);
    meta_ += s;
  }

  std::uint32_t version_;
  std::string meta_, tensors_;
  std::uint64_t entries_ = 0, tensor_count_ = 0, claimed_tensors_ = 0;
};

}  // namespace quendral::testing
