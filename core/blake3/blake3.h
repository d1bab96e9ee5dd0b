#pragma once
// BLAKE3 with its standard 32-byte output, fed incrementally. The work runs
// on the widest instruction set the processor offers (SSE4.1, AVX2 or
// AVX-512, else plain code); a hasher can be held to a narrower one, which
// gives the same digest.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace quendral {

inline constexpr std::size_t kBlake3DigestSize = 32;
using Blake3Digest = std::array<std::uint8_t, kBlake3DigestSize>;

// The instruction sets the hasher can use, narrowest first.
enum class Blake3Simd : std::uint8_t { portable, sse41, avx2, avx512 };

// Whether this processor (and its operating system) runs `simd`.
bool blake3_simd_available(Blake3Simd simd);
// The widest one available.
Blake3Simd blake3_best_simd();

class Blake3 {
 public:
  // Uses `simd`, or the widest available one below it when this processor
  // lacks it.
  explicit Blake3(Blake3Simd simd = blake3_best_simd());

  void update(std::span<const std::uint8_t> bytes);
  void update(const void* data, std::size_t size) {
    update(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data), size));
  }
  // The digest of everything fed so far; more may be fed afterwards.
  Blake3Digest finish() const;

  Blake3Simd simd() const { return simd_; }

  // The number of bytes fed so far.
  std::uint64_t bytes_fed() const;

  // A whole subtree of the input hashed apart from the hasher (on another
  // thread, say): the chaining values of its root's two children, and where
  // it lies. Its length is a power of two of chunks, two at least, and it
  // starts at a multiple of that length.
  struct Subtree {
    std::uint8_t children[64];
    std::uint64_t first_chunk = 0;
    std::uint64_t chunks = 0;
  };
  static Subtree hash_subtree(std::span<const std::uint8_t> bytes, std::uint64_t first_chunk,
                              Blake3Simd simd = blake3_best_simd());
  // Feeds a subtree that starts where the bytes fed so far end; the same
  // as feeding its bytes.
  void append(const Subtree& subtree);

  static constexpr std::size_t kChunkLen = 1024;
  static constexpr std::size_t kBlockLen = 64;

  // The chunk being filled: its chaining value, its number, and the block
  // not yet compressed (a chunk's last block is compressed only once it is
  // known whether more input follows, which decides its flags).
  struct Chunk {
    std::uint32_t cv[8];
    std::uint64_t counter = 0;
    std::uint8_t block[kBlockLen] = {};
    std::uint8_t block_len = 0;
    std::uint8_t blocks_compressed = 0;
  };

 private:
  void push_cv(const std::uint8_t cv[32], std::uint64_t chunk_counter);
  void merge_cv_stack(std::uint64_t total_chunks);

  Blake3Simd simd_;
  Chunk chunk_;
  // Chaining values of finished subtrees, merged lazily: one per 1 bit of
  // the number of chunks so far, plus one for the subtree just finished.
  static constexpr std::size_t kMaxDepth = 54;
  std::uint8_t cv_stack_[(kMaxDepth + 1) * 32];
  std::size_t cv_stack_len_ = 0;
};

// The digest of `bytes` in one call.
Blake3Digest blake3_hash(std::span<const std::uint8_t> bytes, Blake3Simd simd = blake3_best_simd());

// The digest of each of `messages` into `out` (as many), each the same as
// blake3_hash gives. The chunks of short messages (two to sixteen chunks)
// share the wide passes: the old and the new bytes of a small file cost
// hardly more than one of them.
void blake3_hash_each(std::span<const std::string_view> messages, std::span<Blake3Digest> out,
                      Blake3Simd simd = blake3_best_simd());

}  // namespace quendral
