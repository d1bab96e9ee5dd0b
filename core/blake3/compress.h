#pragma once
// The inner workings of BLAKE3 that the hasher shares with the wide forms:
// the constants, the compression of one block, and `hash_many`, which runs
// many inputs of the same number of whole blocks side by side and writes
// one 32-byte chaining value per input.
//
// The wide forms are compiled for instruction sets the processor may lack,
// so this header holds only declarations and constant data: no inline code
// that one of those files could instantiate for everybody.

#include <cstddef>
#include <cstdint>

namespace quendral::blake3_inner {

inline constexpr std::size_t kBlockLen = 64;
inline constexpr std::size_t kChunkLen = 1024;
inline constexpr std::size_t kOutLen = 32;
// The most inputs one wide pass takes (AVX-512: 16 lanes of 32 bits).
inline constexpr std::size_t kMaxLanes = 16;

inline constexpr std::uint8_t kChunkStart = 1;
inline constexpr std::uint8_t kChunkEnd = 2;
inline constexpr std::uint8_t kParent = 4;
inline constexpr std::uint8_t kRoot = 8;

inline constexpr std::uint32_t kIv[8] = {0x6A09E667, 0xBB67AE85, 0x3C6EF372, 0xA54FF53A,
                                         0x510E527F, 0x9B05688C, 0x1F83D9AB, 0x5BE0CD19};

// The message words each of the seven rounds takes, in order.
inline constexpr std::uint8_t kSchedule[7][16] = {
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
    {2, 6, 3, 10, 7, 0, 4, 13, 1, 11, 12, 5, 9, 14, 15, 8},
    {3, 4, 10, 12, 13, 2, 7, 14, 6, 5, 9, 0, 11, 15, 8, 1},
    {10, 7, 12, 9, 14, 3, 13, 15, 4, 0, 11, 2, 5, 8, 1, 6},
    {12, 13, 9, 11, 15, 10, 14, 8, 7, 2, 5, 3, 0, 1, 6, 4},
    {9, 14, 11, 5, 8, 12, 15, 1, 13, 3, 0, 10, 2, 6, 4, 7},
    {11, 15, 5, 0, 1, 9, 8, 6, 14, 10, 2, 12, 3, 4, 7, 13},
};

// Compresses one block into the chaining value `cv`.
void compress_in_place(std::uint32_t cv[8], const std::uint8_t block[kBlockLen], std::uint8_t block_len,
                       std::uint64_t counter, std::uint8_t flags);

// Hashes `num_inputs` inputs of `blocks` whole blocks each, every one
// starting from `key`. Input i gets the counter `counter` + i when
// `increment_counter`, else `counter`; its first block gets `flags_start`
// and its last `flags_end` on top of `flags`. Writes 32 bytes per input.
using HashMany = void (*)(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                          const std::uint32_t key[8], std::uint64_t counter, bool increment_counter,
                          std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);

// The same with a counter of its own for every input: input i gets
// counters[i]. Inputs of several messages can then share one wide pass.
using HashManyAt = void (*)(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                            const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                            std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);

// One form per instruction set. Each hashes as many inputs as it can at its
// full width and hands the rest to the next narrower form.
void hash_many_portable(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                        const std::uint32_t key[8], std::uint64_t counter, bool increment_counter,
                        std::uint8_t flags, std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash_many_sse41(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                     const std::uint32_t key[8], std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                     std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash_many_avx2(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                    const std::uint32_t key[8], std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                    std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash_many_avx512(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                      const std::uint32_t key[8], std::uint64_t counter, bool increment_counter, std::uint8_t flags,
                      std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);

void hash_many_at_portable(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                           const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                           std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash_many_at_sse41(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                        const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                        std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash_many_at_avx2(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                       const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                       std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);
void hash_many_at_avx512(const std::uint8_t* const* inputs, std::size_t num_inputs, std::size_t blocks,
                         const std::uint32_t key[8], const std::uint64_t* counters, std::uint8_t flags,
                         std::uint8_t flags_start, std::uint8_t flags_end, std::uint8_t* out);

}  // namespace quendral::blake3_inner
