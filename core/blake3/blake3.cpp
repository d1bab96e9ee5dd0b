// The BLAKE3 tree over the compression of compress.h. Long input is cut
// into the largest whole subtrees its position allows and each subtree is
// hashed wide (many chunks side by side, then their parents the same way);
// what is left of a chunk waits in the chunk state. The chaining values of
// finished subtrees wait on a stack until they can be merged.

#include "core/blake3/blake3.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "core/blake3/compress.h"
#include "core/base/processor_features.h"

namespace quendral {
namespace {

using namespace blake3_inner;

struct Kernel {
  HashMany hash_many;
  std::size_t lanes;
};

HashManyAt kernel_at(Blake3Simd simd) {
  switch (simd) {
    case Blake3Simd::avx512: return hash_many_at_avx512;
    case Blake3Simd::avx2: return hash_many_at_avx2;
    case Blake3Simd::sse41: return hash_many_at_sse41;
    case Blake3Simd::portable: break;
  }
  return hash_many_at_portable;
}

Kernel kernel_for(Blake3Simd simd) {
  switch (simd) {
    case Blake3Simd::avx512: return {hash_many_avx512, 16};
    case Blake3Simd::avx2: return {hash_many_avx2, 8};
    case Blake3Simd::sse41: return {hash_many_sse41, 4};
    case Blake3Simd::portable: break;
  }
  return {hash_many_portable, 1};
}

void words_to_bytes(const std::uint32_t words[8], std::uint8_t out[32]) {
  for (int i = 0; i < 8; ++i) {
    out[4 * i] = static_cast<std::uint8_t>(words[i]);
    out[4 * i + 1] = static_cast<std::uint8_t>(words[i] >> 8);
    out[4 * i + 2] = static_cast<std::uint8_t>(words[i] >> 16);
    out[4 * i + 3] = static_cast<std::uint8_t>(words[i] >> 24);
  }
}

// A compression not yet made: as a chaining value inside the tree, or with
// the root flag as the digest.
struct Output {
  std::uint32_t cv[8];
  std::uint8_t block[kBlockLen];
  std::uint8_t block_len;
  std::uint64_t counter;
  std::uint8_t flags;

  void chaining_value(std::uint8_t out[32]) const {
    std::uint32_t words[8];
    std::memcpy(words, cv, sizeof words);
    compress_in_place(words, block, block_len, counter, flags);
    words_to_bytes(words, out);
  }
  Blake3Digest root() const {
    std::uint32_t words[8];
    std::memcpy(words, cv, sizeof words);
    compress_in_place(words, block, block_len, 0, flags | kRoot);
    Blake3Digest digest;
    words_to_bytes(words, digest.data());
    return digest;
  }
};

Output parent_output(const std::uint8_t block[kBlockLen], std::uint8_t flags) {
  Output o;
  std::memcpy(o.cv, kIv, sizeof o.cv);
  std::memcpy(o.block, block, kBlockLen);
  o.block_len = kBlockLen;
  o.counter = 0;
  o.flags = flags | kParent;
  return o;
}

std::uint64_t round_down_to_power_of_2(std::uint64_t x) { return std::uint64_t{1} << (63 - std::countl_zero(x | 1)); }

// The length of the left subtree of `len` bytes (more than one chunk): the
// largest power of two of whole chunks that leaves at least one byte.
std::size_t left_len(std::size_t len) {
  const std::size_t full_chunks = (len - 1) / kChunkLen;
  return static_cast<std::size_t>(round_down_to_power_of_2(full_chunks)) * kChunkLen;
}

using Chunk = Blake3::Chunk;

Chunk new_chunk(std::uint64_t counter) {
  Chunk c;
  std::memcpy(c.cv, kIv, sizeof c.cv);
  c.counter = counter;
  return c;
}

std::size_t chunk_len(const Chunk& c) { return kBlockLen * c.blocks_compressed + c.block_len; }
std::uint8_t chunk_start_flag(const Chunk& c) { return c.blocks_compressed == 0 ? kChunkStart : 0; }

// Feeds at most the rest of one chunk.
void chunk_update(Chunk& c, const std::uint8_t* input, std::size_t len) {
  if (c.block_len > 0) {
    const std::size_t take = std::min(kBlockLen - c.block_len, len);
    std::memcpy(c.block + c.block_len, input, take);
    c.block_len = static_cast<std::uint8_t>(c.block_len + take);
    input += take;
    len -= take;
    if (len > 0) {
      compress_in_place(c.cv, c.block, kBlockLen, c.counter, chunk_start_flag(c));
      ++c.blocks_compressed;
      c.block_len = 0;
    }
  }
  while (len > kBlockLen) {
    compress_in_place(c.cv, input, kBlockLen, c.counter, chunk_start_flag(c));
    ++c.blocks_compressed;
    input += kBlockLen;
    len -= kBlockLen;
  }
  std::memcpy(c.block + c.block_len, input, len);
  c.block_len = static_cast<std::uint8_t>(c.block_len + len);
}

Output chunk_output(const Chunk& c) {
  Output o;
  std::memcpy(o.cv, c.cv, sizeof o.cv);
  std::memcpy(o.block, c.block, kBlockLen);
  std::memset(o.block + c.block_len, 0, kBlockLen - c.block_len);
  o.block_len = c.block_len;
  o.counter = c.counter;
  o.flags = chunk_start_flag(c) | kChunkEnd;
  return o;
}

// The chaining values of the whole chunks of `input` (at most the kernel's
// width of them) and of a partial last chunk; their number.
std::size_t compress_chunks_parallel(const Kernel& k, const std::uint8_t* input, std::size_t len,
                                     std::uint64_t chunk_counter, std::uint8_t* out) {
  const std::uint8_t* chunks[kMaxLanes];
  std::size_t n = 0;
  std::size_t at = 0;
  while (len - at >= kChunkLen) {
    chunks[n++] = input + at;
    at += kChunkLen;
  }
  k.hash_many(chunks, n, kChunkLen / kBlockLen, kIv, chunk_counter, true, 0, kChunkStart, kChunkEnd, out);
  if (len > at) {
    Chunk c = new_chunk(chunk_counter + n);
    chunk_update(c, input + at, len - at);
    chunk_output(c).chaining_value(out + n * kOutLen);
    return n + 1;
  }
  return n;
}

// The parents of pairs of chaining values, an odd last one carried up as it
// is; their number.
std::size_t compress_parents_parallel(const Kernel& k, const std::uint8_t* cvs, std::size_t count,
                                      std::uint8_t* out) {
  const std::uint8_t* parents[kMaxLanes];
  std::size_t n = 0;
  while (count - 2 * n >= 2) {
    parents[n] = cvs + 2 * n * kOutLen;
    ++n;
  }
  k.hash_many(parents, n, 1, kIv, 0, false, kParent, 0, 0, out);
  if (count > 2 * n) {
    std::memcpy(out + n * kOutLen, cvs + 2 * n * kOutLen, kOutLen);
    return n + 1;
  }
  return n;
}

// Hashes a subtree of whole chunks (the last may be partial) down to at
// most max(lanes, 2) chaining values, keeping the kernel's width busy on
// every level; their number.
std::size_t compress_subtree_wide(const Kernel& k, const std::uint8_t* input, std::size_t len,
                                  std::uint64_t chunk_counter, std::uint8_t* out) {
  if (len <= k.lanes * kChunkLen) return compress_chunks_parallel(k, input, len, chunk_counter, out);

  const std::size_t left = left_len(len);
  const std::uint64_t right_counter = chunk_counter + left / kChunkLen;
  // One lane: the left side still gives two values, so that the sides
  // below always pair up.
  const std::size_t degree = (left > kChunkLen && k.lanes == 1) ? 2 : k.lanes;
  std::uint8_t cvs[2 * kMaxLanes * kOutLen];
  const std::size_t left_n = compress_subtree_wide(k, input, left, chunk_counter, cvs);
  const std::size_t right_n = compress_subtree_wide(k, input + left, len - left, right_counter, cvs + degree * kOutLen);
  if (left_n == 1) {
    std::memcpy(out, cvs, 2 * kOutLen);
    return 2;
  }
  return compress_parents_parallel(k, cvs, left_n + right_n, out);
}

// A subtree of more than one chunk down to the two children of its root.
void compress_subtree_to_parent_node(const Kernel& k, const std::uint8_t* input, std::size_t len,
                                     std::uint64_t chunk_counter, std::uint8_t out[2 * kOutLen]) {
  std::uint8_t cvs[2 * kMaxLanes * kOutLen];
  std::size_t n = compress_subtree_wide(k, input, len, chunk_counter, cvs);
  std::uint8_t parents[kMaxLanes * kOutLen];
  while (n > 2) {
    n = compress_parents_parallel(k, cvs, n, parents);
    std::memcpy(cvs, parents, n * kOutLen);
  }
  std::memcpy(out, cvs, 2 * kOutLen);
}

// The chaining value of the subtree over the chunk values cvs[0..n)
// (n >= 1, not the root), or, with `root`, the digest of the whole tree
// (n >= 2). The left side holds the largest power of two of chunks that
// leaves the right side one at least.
void subtree_from_cvs(const std::uint8_t* cvs, std::size_t n, bool root, std::uint8_t* out) {
  if (n == 1) {
    std::memcpy(out, cvs, kOutLen);
    return;
  }
  const auto left = static_cast<std::size_t>(round_down_to_power_of_2(n - 1));
  std::uint8_t block[kBlockLen];
  subtree_from_cvs(cvs, left, false, block);
  subtree_from_cvs(cvs + left * kOutLen, n - left, false, block + kOutLen);
  const Output parent = parent_output(block, 0);
  if (root) {
    const Blake3Digest digest = parent.root();
    std::memcpy(out, digest.data(), digest.size());
  } else {
    parent.chaining_value(out);
  }
}

Blake3Simd detect_best_simd() {
  for (Blake3Simd s : {Blake3Simd::avx512, Blake3Simd::avx2, Blake3Simd::sse41})
    if (blake3_simd_available(s)) return s;
  return Blake3Simd::portable;
}

}  // namespace

bool blake3_simd_available(Blake3Simd simd) {
  switch (simd) {
    case Blake3Simd::portable: return true;
    case Blake3Simd::sse41: return processor_has(ProcessorFeature::Sse41);
    case Blake3Simd::avx2: return processor_has(ProcessorFeature::Avx2);
    case Blake3Simd::avx512:
      return processor_has(ProcessorFeature::Avx512f) && processor_has(ProcessorFeature::Avx2);
  }
  return false;
}

Blake3Simd blake3_best_simd() {
  static const Blake3Simd best = detect_best_simd();
  return best;
}

Blake3::Blake3(Blake3Simd simd) : simd_(simd), chunk_(new_chunk(0)) {
  while (!blake3_simd_available(simd_)) simd_ = static_cast<Blake3Simd>(static_cast<int>(simd_) - 1);
}

void Blake3::merge_cv_stack(std::uint64_t total_chunks) {
  const std::size_t keep = static_cast<std::size_t>(std::popcount(total_chunks));
  while (cv_stack_len_ > keep) {
    std::uint8_t* pair = cv_stack_ + (cv_stack_len_ - 2) * kOutLen;
    parent_output(pair, 0).chaining_value(pair);
    --cv_stack_len_;
  }
}

void Blake3::push_cv(const std::uint8_t cv[32], std::uint64_t chunk_counter) {
  merge_cv_stack(chunk_counter);
  std::memcpy(cv_stack_ + cv_stack_len_ * kOutLen, cv, kOutLen);
  ++cv_stack_len_;
}

void Blake3::update(std::span<const std::uint8_t> bytes) {
  const std::uint8_t* input = bytes.data();
  std::size_t len = bytes.size();
  if (len == 0) return;
  const Kernel k = kernel_for(simd_);

  // First the rest of a chunk begun earlier.
  if (chunk_len(chunk_) > 0) {
    const std::size_t take = std::min(kChunkLen - chunk_len(chunk_), len);
    chunk_update(chunk_, input, take);
    input += take;
    len -= take;
    if (len == 0) return;
    std::uint8_t cv[kOutLen];
    chunk_output(chunk_).chaining_value(cv);
    push_cv(cv, chunk_.counter);
    chunk_ = new_chunk(chunk_.counter + 1);
  }

  // Then whole subtrees, each as large as the input and its place allow
  // (a subtree starts at a multiple of its own size). The last chunk stays
  // behind, since only the end tells whether it is the root.
  while (len > kChunkLen) {
    std::uint64_t subtree_len = round_down_to_power_of_2(len);
    const std::uint64_t count_so_far = chunk_.counter * kChunkLen;
    while (((subtree_len - 1) & count_so_far) != 0) subtree_len /= 2;
    const std::uint64_t subtree_chunks = subtree_len / kChunkLen;
    if (subtree_len <= kChunkLen) {
      Chunk c = new_chunk(chunk_.counter);
      chunk_update(c, input, static_cast<std::size_t>(subtree_len));
      std::uint8_t cv[kOutLen];
      chunk_output(c).chaining_value(cv);
      push_cv(cv, c.counter);
    } else {
      std::uint8_t pair[2 * kOutLen];
      compress_subtree_to_parent_node(k, input, static_cast<std::size_t>(subtree_len), chunk_.counter, pair);
      push_cv(pair, chunk_.counter);
      push_cv(pair + kOutLen, chunk_.counter + subtree_chunks / 2);
    }
    chunk_.counter += subtree_chunks;
    input += subtree_len;
    len -= static_cast<std::size_t>(subtree_len);
  }

  if (len > 0) {
    chunk_update(chunk_, input, len);
    merge_cv_stack(chunk_.counter);
  }
}

std::uint64_t Blake3::bytes_fed() const { return chunk_.counter * kChunkLen + chunk_len(chunk_); }

Blake3::Subtree Blake3::hash_subtree(std::span<const std::uint8_t> bytes, std::uint64_t first_chunk, Blake3Simd simd) {
  while (!blake3_simd_available(simd)) simd = static_cast<Blake3Simd>(static_cast<int>(simd) - 1);
  Subtree s;
  s.first_chunk = first_chunk;
  s.chunks = bytes.size() / kChunkLen;
  compress_subtree_to_parent_node(kernel_for(simd), bytes.data(), bytes.size(), first_chunk, s.children);
  return s;
}

void Blake3::append(const Subtree& subtree) {
  // A whole chunk held back (it might have been the last) is known now not
  // to be.
  if (chunk_len(chunk_) == kChunkLen) {
    std::uint8_t cv[kOutLen];
    chunk_output(chunk_).chaining_value(cv);
    push_cv(cv, chunk_.counter);
    chunk_ = new_chunk(chunk_.counter + 1);
  }
  push_cv(subtree.children, subtree.first_chunk);
  push_cv(subtree.children + kOutLen, subtree.first_chunk + subtree.chunks / 2);
  // An empty chunk after the subtree: finish() then takes the last two
  // values on the stack for the lowest parent.
  chunk_ = new_chunk(subtree.first_chunk + subtree.chunks);
}

Blake3Digest Blake3::finish() const {
  if (cv_stack_len_ == 0) return chunk_output(chunk_).root();

  // The chunk in progress, or else the last two subtrees, is the right
  // child of the lowest parent; each value left on the stack adds a parent.
  Output out;
  std::size_t remaining;
  if (chunk_len(chunk_) > 0) {
    remaining = cv_stack_len_;
    out = chunk_output(chunk_);
  } else {
    remaining = cv_stack_len_ - 2;
    out = parent_output(cv_stack_ + remaining * kOutLen, 0);
  }
  while (remaining > 0) {
    --remaining;
    std::uint8_t block[kBlockLen];
    std::memcpy(block, cv_stack_ + remaining * kOutLen, kOutLen);
    out.chaining_value(block + kOutLen);
    out = parent_output(block, 0);
  }
  return out.root();
}

Blake3Digest blake3_hash(std::span<const std::uint8_t> bytes, Blake3Simd simd) {
  Blake3 hasher(simd);
  hasher.update(bytes);
  return hasher.finish();
}

void blake3_hash_each(std::span<const std::string_view> messages, std::span<Blake3Digest> out, Blake3Simd simd) {
  while (!blake3_simd_available(simd)) simd = static_cast<Blake3Simd>(static_cast<int>(simd) - 1);
  // The whole chunks of every short message, each with its number in its
  // own message, hashed side by side; a partial last chunk on its own.
  std::vector<const std::uint8_t*> chunks;
  std::vector<std::uint64_t> counters;
  std::vector<std::size_t> short_ones;
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const std::string_view m = messages[i];
    if (m.size() <= kChunkLen || m.size() > kMaxLanes * kChunkLen) {
      out[i] = blake3_hash(std::span(reinterpret_cast<const std::uint8_t*>(m.data()), m.size()), simd);
      continue;
    }
    short_ones.push_back(i);
    for (std::size_t c = 0; c < m.size() / kChunkLen; ++c) {
      chunks.push_back(reinterpret_cast<const std::uint8_t*>(m.data()) + c * kChunkLen);
      counters.push_back(c);
    }
  }
  if (short_ones.empty()) return;
  std::vector<std::uint8_t> whole(chunks.size() * kOutLen);
  kernel_at(simd)(chunks.data(), chunks.size(), kChunkLen / kBlockLen, kIv, counters.data(), 0, kChunkStart,
                  kChunkEnd, whole.data());
  std::size_t next = 0;
  for (std::size_t i : short_ones) {
    const std::string_view m = messages[i];
    const std::size_t n_whole = m.size() / kChunkLen;
    std::uint8_t cvs[(kMaxLanes + 1) * kOutLen];
    std::memcpy(cvs, whole.data() + next * kOutLen, n_whole * kOutLen);
    next += n_whole;
    std::size_t n = n_whole;
    if (m.size() > n_whole * kChunkLen) {
      Chunk c = new_chunk(n_whole);
      chunk_update(c, reinterpret_cast<const std::uint8_t*>(m.data()) + n_whole * kChunkLen, m.size() - n_whole * kChunkLen);
      chunk_output(c).chaining_value(cvs + n * kOutLen);
      ++n;
    }
    subtree_from_cvs(cvs, n, true, out[i].data());
  }
}

}  // namespace quendral
