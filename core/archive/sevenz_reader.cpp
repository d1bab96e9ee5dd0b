/*
 * Parses the list of contents of a 7z and unpacks its blocks in memory. read_7z_contents follows
 * the start header to the next header, unpacks that while it is encoded, and then reads streams
 * and files into one SevenzContents. unpack_7z_folder loads the packed streams of a block, and
 * sevenz_folder_output works back from the block's final output through its coders to those
 * streams. Once an AES coder has been met, a header that fails to unpack or is not recognised is
 * reported as a password needed.
 */
#include "core/archive/sevenz_reader.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/archive/loaded_codecs.h"
#include "core/archive/sevenz_name_bytes.h"
#include "core/archive/sevenz_layout.h"
#include "core/base/try.h"
#include "core/base/utf8.h"
#include "core/places/password_needed.h"
#include "core/platform/loaded_crypto.h"
#include "core/platform/loaded_zlib.h"

namespace quendral {

namespace sevenz {

constexpr std::uint8_t kAesId[4] = {0x06, 0xF1, 0x07, 0x01};
// No list of contents larger than the guard's limit is ever unpacked.
constexpr std::uint64_t kLargestHeader = kSevenzHeaderLimit;

Error unsupported_method(const std::vector<std::uint8_t>& id) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Two digits for each byte, high half first: the bytes 04 and 1B give 041B.
  for (std::uint8_t b : id) {
    text += kHex[b >> 4];
    text += kHex[b & 15];
  }
  return Error::io(IoKind::InvalidInput, Message("archive.sevenz_method", {{"method", text}}));
}

// Which inputs of the folder read packed streams: those the header lists,
// or the one input no bind pair feeds.
std::vector<std::uint64_t> packed_inputs(const SevenzFolder& f) {
  if (!f.packed.empty()) return f.packed;
  std::uint64_t ins = 0;
  // Inputs are numbered across all coders of the folder, so their total is the sum over the
  // coders.
  for (const SevenzCoder& c : f.coders) ins += c.ins;
  for (std::uint64_t i = 0; i < ins; ++i) {
    bool fed = false;
    // The first number of a bind pair is the input, the second the output that feeds it. With the
    // one pair (0, 1) and two inputs, input 1 is left for the packed stream.
    for (const auto& pair : f.bind) fed = fed || pair.first == i;
    if (!fed) return {i};
  }
  return {};
}

bool is_aes(const SevenzCoder& c) { return c.id.size() == 4 && std::memcmp(c.id.data(), kAesId, 4) == 0; }

// --- coders -----------------------------------------------------------

Result<std::vector<std::uint8_t>> run_lzma(const std::vector<std::uint8_t>& in, const SevenzCoder& c, std::uint64_t size,
                                           lzma_vli filter_id) {
  const LzmaCodec& lz = *TRY(lzma_codec());
  lzma_filter filters[2]{};
  filters[0].id = filter_id;
  // liblzma reads the filter list up to this closing entry.
  filters[1].id = LZMA_VLI_UNKNOWN;
  if (lz.lzma_properties_decode(&filters[0], nullptr, c.props.data(), c.props.size()) != LZMA_OK) return broken_7z();
  lzma_stream s = LZMA_STREAM_INIT;
  const lzma_ret init = lz.lzma_raw_decoder(&s, filters);
  // The decoded options were allocated by liblzma with malloc, as no allocator was given. The
  // decoder does not need them after its setup, so they are freed here whether or not that worked.
  free(filters[0].options);
  if (init != LZMA_OK) return broken_7z();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  s.next_in = in.data();
  s.avail_in = in.size();
  s.next_out = out.data();
  s.avail_out = out.size();
  lzma_ret r = LZMA_OK;
  // The loop ends once the declared size is filled. A raw stream without an end marker does not
  // report LZMA_STREAM_END, so LZMA_OK with a full buffer counts as success too.
  while (s.avail_out > 0 && (r == LZMA_OK)) {
    r = lz.lzma_code(&s, LZMA_FINISH);
    // All input is used and output is still owed, so no further call could fill it.
    if (r == LZMA_OK && s.avail_in == 0 && s.avail_out > 0) {
      r = LZMA_DATA_ERROR;
      break;
    }
  }
  lz.lzma_end(&s);
  if (s.avail_out != 0 || (r != LZMA_OK && r != LZMA_STREAM_END)) return invalid_data("archive.sevenz_damaged");
  return out;
}

Result<std::vector<std::uint8_t>> run_deflate(const std::vector<std::uint8_t>& in, std::uint64_t size) {
  const ZlibLibrary& z = *TRY(zlib_library());
  z_stream s{};
  // Negative window bits select raw deflate without a zlib header. The version and struct size are
  // passed by hand, as the inflateInit2 macro would otherwise do.
  if (z.inflateInit2_(&s, -15, z.zlibVersion(), sizeof(z_stream)) != Z_OK) return broken_7z();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  s.next_in = const_cast<Bytef*>(in.data());
  s.avail_in = static_cast<uInt>(in.size());
  s.next_out = out.data();
  s.avail_out = static_cast<uInt>(out.size());
  const int r = z.inflate(&s, Z_FINISH);
  z.inflateEnd(&s);
  // Z_FINISH can return Z_BUF_ERROR when the output is full before the end of the stream was seen.
  // The full buffer is what decides, so that code is accepted.
  if (s.avail_out != 0 || (r != Z_STREAM_END && r != Z_OK && r != Z_BUF_ERROR)) return invalid_data("archive.sevenz_damaged");
  return out;
}

Result<std::vector<std::uint8_t>> run_bzip2(const std::vector<std::uint8_t>& in, std::uint64_t size) {
  const Bzip2Codec& b = *TRY(bzip2_codec());
  bz_stream s{};
  if (b.BZ2_bzDecompressInit(&s, 0, 0) != BZ_OK) return broken_7z();
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size));
  s.next_in = reinterpret_cast<char*>(const_cast<std::uint8_t*>(in.data()));
  s.avail_in = static_cast<unsigned>(in.size());
  s.next_out = reinterpret_cast<char*>(out.data());
  s.avail_out = static_cast<unsigned>(out.size());
  const int r = b.BZ2_bzDecompress(&s);
  b.BZ2_bzDecompressEnd(&s);
  // BZ_OK means that the decoder stopped before the end mark, which is fine if the declared size
  // was filled.
  if (s.avail_out != 0 || (r != BZ_STREAM_END && r != BZ_OK)) return invalid_data("archive.sevenz_damaged");
  return out;
}

// The key of 7zAES: SHA-256 over 2^power rounds of salt, password (UTF-16LE) and a round counter.
Result<std::array<std::uint8_t, 32>> aes_key(const std::vector<std::uint8_t>& salt, const std::string& password,
                                             unsigned power) {
  const CryptoLibrary& c = *TRY(crypto_library());
  std::u16string wide;
  // Characters above U+FFFF become surrogate pairs, since the key is made from UTF-16 units and
  // not from the UTF-8 bytes of the password.
  for (char32_t cp : to_code_points(password)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      wide += static_cast<char16_t>(0xD800 + (cp >> 10));
      wide += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      wide += static_cast<char16_t>(cp);
    }
  }
  std::vector<std::uint8_t> pw;
  for (char16_t u : wide) {
    pw.push_back(static_cast<std::uint8_t>(u));
    pw.push_back(static_cast<std::uint8_t>(u >> 8));
  }
  std::array<std::uint8_t, 32> key{};
  // This power means no hashing: salt and then password bytes fill the key directly, cut at 32
  // bytes and padded with zeros. A salt of 8 bytes leaves room for 12 UTF-16 units.
  if (power == 0x3F) {
    std::size_t k = 0;
    for (std::uint8_t b : salt) if (k < 32) key[k++] = b;
    for (std::uint8_t b : pw) if (k < 32) key[k++] = b;
    return key;
  }
  EVP_MD_CTX* ctx = c.EVP_MD_CTX_new();
  if (!ctx) return broken_7z();
  c.EVP_DigestInit_ex(ctx, c.EVP_sha256(), nullptr);
  std::uint8_t counter[8] = {};
  // A power of 19 gives 524288 rounds. The shift needs a power below 64.
  const std::uint64_t rounds = std::uint64_t(1) << power;
  // All rounds feed one running digest; nothing is reset or finished between them.
  for (std::uint64_t r = 0; r < rounds; ++r) {
    c.EVP_DigestUpdate(ctx, salt.data(), salt.size());
    c.EVP_DigestUpdate(ctx, pw.data(), pw.size());
    c.EVP_DigestUpdate(ctx, counter, 8);
    // The counter is eight bytes, lowest first. The loop moves on only while a byte wraps to 0, so
    // FF 00 becomes 00 01. It is raised after its use, so the first round hashes zeros.
    for (int k = 0; k < 8 && ++counter[k] == 0; ++k) {
    }
  }
  unsigned len = 0;
  c.EVP_DigestFinal_ex(ctx, key.data(), &len);
  c.EVP_MD_CTX_free(ctx);
  return key;
}

Result<std::vector<std::uint8_t>> run_aes(const std::vector<std::uint8_t>& in, const SevenzCoder& coder,
                                          const std::optional<std::string>& password, std::uint64_t size) {
  if (!password) return password_needed_error();
  const auto& p = coder.props;
  if (p.empty()) return broken_7z();
  // The low six bits hold the power, the top two say whether salt and IV sizes follow.
  const unsigned power = p[0] & 0x3F;
  std::vector<std::uint8_t> salt, iv(16, 0);
  if (p[0] & 0xC0) {
    if (p.size() < 2) return broken_7z();
    // Each size is a flag bit plus a half byte. For 53 07 the power is 19, the salt has 0 bytes
    // and the IV has 1 + 7 = 8.
    const std::size_t salt_size = ((p[0] >> 7) & 1) + (p[1] >> 4);
    // At most 1 + 15 = 16, so the copy fits the IV; a shorter one keeps zeros at its end.
    const std::size_t iv_size = ((p[0] >> 6) & 1) + (p[1] & 0x0F);
    if (p.size() < 2 + salt_size + iv_size) return broken_7z();
    salt.assign(p.begin() + 2, p.begin() + 2 + static_cast<long>(salt_size));
    std::copy_n(p.begin() + 2 + static_cast<long>(salt_size), iv_size, iv.begin());
  }
  // Each step doubles the work, so the cap bounds the time an archive can demand. 0x3F passes
  // because it skips the hashing.
  if (power > 24 && power != 0x3F) return broken_7z();
  // CBC works on whole 16-byte blocks, and the output can be no longer than the input. A stream
  // that breaks this is answered as a password problem.
  if (in.size() % 16 != 0 || size > in.size()) return password_needed_error();
  const auto key = TRY(aes_key(salt, *password, power));
  const CryptoLibrary& c = *TRY(crypto_library());
  EVP_CIPHER_CTX* ctx = c.EVP_CIPHER_CTX_new();
  if (!ctx) return broken_7z();
  // EVP may write up to one block more than it was given.
  std::vector<std::uint8_t> out(in.size() + 16);
  int n1 = 0, n2 = 0;
  // The last argument 0 means decrypt. Padding is off because the unpack size, not padding bytes,
  // tells where the data ends. A wrong password usually passes here and yields noise, which
  // callers must detect.
  const bool ok = c.EVP_CipherInit_ex(ctx, c.EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), 0) == 1 &&
                  c.EVP_CIPHER_CTX_set_padding(ctx, 0) == 1 &&
                  c.EVP_CipherUpdate(ctx, out.data(), &n1, in.data(), static_cast<int>(in.size())) == 1 &&
                  c.EVP_CipherFinal_ex(ctx, out.data() + n1, &n2) == 1;
  c.EVP_CIPHER_CTX_free(ctx);
  if (!ok) return password_needed_error();
  // Drops the filler of the last block: with 30 bytes packed into 32, two go.
  out.resize(static_cast<std::size_t>(size));
  return out;
}

// The bytes of one output of a folder, by following its coders back to the
// packed streams. Coders with one input and one output only; BCJ2 blocks
// hold no list of contents.
Result<std::vector<std::uint8_t>> sevenz_folder_output(const SevenzFolder& f, std::uint64_t out_index,
                                                const std::vector<std::vector<std::uint8_t>>& packed,
                                                const std::optional<std::string>& password, int depth = 0) {
  // Bind pairs come from the archive and could form a circle; the depth limit ends the recursion.
  if (depth > 32) return broken_7z();
  std::uint64_t in_base = 0, out_base = 0;
  for (const SevenzCoder& c : f.coders) {
    // The two bases hold the inputs and outputs of the coders before this one, so this test finds
    // the coder that owns the output.
    if (out_index >= out_base && out_index < out_base + c.outs) {
      if (c.ins != 1 || c.outs != 1) return unsupported_method(c.id);
      std::vector<std::uint8_t> input;
      const std::uint64_t in_index = in_base;
      // For LZMA as coder 0, AES as coder 1 and the pair (0, 1), output 0 needs input 0, which is
      // fed by output 1. The recursion reaches AES, whose input 1 is unbound and takes the packed
      // stream; LZMA then unpacks the decrypted bytes.
      auto bound = std::find_if(f.bind.begin(), f.bind.end(), [&](auto& b) { return b.first == in_index; });
      if (bound != f.bind.end()) {
        input = TRY(sevenz_folder_output(f, bound->second, packed, password, depth + 1));
      } else {
        // The place of an input in this list is also its place in packed, as unpack_7z_folder
        // loads the streams in that order.
        const std::vector<std::uint64_t> inputs = packed_inputs(f);
        auto at = std::find(inputs.begin(), inputs.end(), in_index);
        if (at == inputs.end() || static_cast<std::size_t>(at - inputs.begin()) >= packed.size()) return broken_7z();
        input = packed[static_cast<std::size_t>(at - inputs.begin())];
      }
      const std::uint64_t size = f.unpack_sizes[static_cast<std::size_t>(out_index)];
      // Checked before a coder allocates its output, since the size comes from the archive.
      if (size > kLargestHeader) return broken_7z();
      const auto& id = c.id;
      auto is = [&](std::initializer_list<std::uint8_t> want) {
        return id.size() == want.size() && std::equal(want.begin(), want.end(), id.begin());
      };
      if (is({0x00})) {
        // A stored block may hold more bytes than the output needs, such as filler, but not fewer.
        if (input.size() < size) return unexpected_end();
        input.resize(static_cast<std::size_t>(size));
        return input;
      }
      if (is({0x21})) return run_lzma(input, c, size, LZMA_FILTER_LZMA2);
      if (is({0x03, 0x01, 0x01})) return run_lzma(input, c, size, LZMA_FILTER_LZMA1);
      if (is({0x03})) return run_lzma(input, c, size, LZMA_FILTER_DELTA);
      if (is({0x03, 0x03, 0x01, 0x03})) return run_lzma(input, c, size, LZMA_FILTER_X86);
      if (is({0x03, 0x03, 0x02, 0x05})) return run_lzma(input, c, size, LZMA_FILTER_POWERPC);
      if (is({0x03, 0x03, 0x04, 0x01})) return run_lzma(input, c, size, LZMA_FILTER_IA64);
      if (is({0x03, 0x03, 0x05, 0x01})) return run_lzma(input, c, size, LZMA_FILTER_ARM);
      if (is({0x03, 0x03, 0x07, 0x01})) return run_lzma(input, c, size, LZMA_FILTER_ARMTHUMB);
      if (is({0x03, 0x03, 0x08, 0x05})) return run_lzma(input, c, size, LZMA_FILTER_SPARC);
      if (is({0x04, 0x01, 0x08})) return run_deflate(input, size);
      if (is({0x04, 0x02, 0x02})) return run_bzip2(input, size);
      if (is_aes(c)) return run_aes(input, c, password, size);
      return unsupported_method(id);
    }
    in_base += c.ins;
    out_base += c.outs;
  }
  return broken_7z();
}

Result<std::vector<std::uint8_t>> unpack_7z_folder(JoinedVolumes& volumes, const SevenzStreams& s, std::size_t index,
                                                const std::optional<std::string>& password) {
  // The index must be below the number of folders; it is not checked here.
  const SevenzFolder& f = s.folders[index];
  std::uint64_t pack_index = 0;
  // Packed streams are numbered through all folders, so those of the earlier ones are counted to
  // find where this folder's begin.
  for (std::size_t i = 0; i < index; ++i) pack_index += packed_inputs(s.folders[i]).size();
  // pack_pos counts from the end of the 32-byte start header. With pack_pos 0 and sizes 100 and
  // 40, the second stream starts at 132.
  std::uint64_t offset = 32 + s.pack_pos;
  for (std::uint64_t i = 0; i < pack_index && i < s.pack_sizes.size(); ++i) offset += s.pack_sizes[i];
  std::vector<std::vector<std::uint8_t>> packed;
  const std::size_t streams = packed_inputs(f).size();
  for (std::size_t i = 0; i < streams; ++i) {
    if (pack_index + i >= s.pack_sizes.size()) return broken_7z();
    const std::uint64_t size = s.pack_sizes[static_cast<std::size_t>(pack_index + i)];
    // No stream can be larger than the whole archive; the test comes before the allocation that
    // the size decides.
    if (size > volumes.total()) return unexpected_end();
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    volumes.seek(offset);
    if (TRY(read_fully(volumes, bytes)) != bytes.size()) return unexpected_end();
    offset += size;
    packed.push_back(std::move(bytes));
  }
  return sevenz_folder_output(f, sevenz_main_output(f), packed, password);
}

// 1601 ticks of a FILETIME; the names of the entries.
Status read_7z_files(SevenzWalk& w, const SevenzStreams& s, SevenzContents& out) {
  const std::uint64_t n = TRY(w.count());
  std::vector<bool> empty_stream(static_cast<std::size_t>(n)), empty_file, anti;
  std::vector<SevenzEntry> entries(static_cast<std::size_t>(n));
  std::uint64_t empties = 0;
  for (;;) {
    const std::uint8_t type = TRY(w.byte());
    if (type == 0x00) break;
    const std::uint64_t size = TRY(w.number());
    auto data = TRY(w.bytes(size));
    // Each property gets a walk over its own bytes, so an unknown or partly read one cannot shift
    // the outer walk.
    SevenzWalk p(data);
    switch (type) {
      case 0x0E:
        empty_stream = TRY(p.bits(n));
        // The 0x0F property has one bit for each entry without data, not for each entry. It needs
        // this count, so 0x0E must have been read first.
        empties = std::count(empty_stream.begin(), empty_stream.end(), true);
        break;
      case 0x0F:
        empty_file = TRY(p.bits(empties));
        break;
      case 0x11: {
        // A nonzero byte says the names are stored elsewhere, which this reader refuses.
        if (TRY(p.byte()) != 0) return broken_7z();
        for (SevenzEntry& e : entries) {
          std::u16string name;
          for (;;) {
            // Units are stored low byte first, and a zero unit ends each name.
            const std::uint16_t lo = TRY(p.byte()), hi = TRY(p.byte());
            const char16_t u = static_cast<char16_t>(lo | (hi << 8));
            if (u == 0) break;
            name += u;
          }
          e.name = sevenz_name_bytes(name);
        }
        break;
      }
      case 0x14: {
        auto def = TRY(p.defined(n));
        if (TRY(p.byte()) != 0) return broken_7z();
        for (std::uint64_t i = 0; i < n; ++i) {
          // Entries without a time take up no bytes, so skipping one must not move the walk.
          if (!def[static_cast<std::size_t>(i)]) continue;
          auto t = TRY(p.bytes(8));
          std::uint64_t v = 0;
          for (int k = 0; k < 8; ++k) v |= std::uint64_t(t[k]) << (8 * k);
          entries[static_cast<std::size_t>(i)].mtime = v;
        }
        break;
      }
      case 0x12:
      case 0x13:
      case 0x15: {
        auto def = TRY(p.defined(n));
        if (TRY(p.byte()) != 0) return broken_7z();
        // Attributes take four bytes, the creation and access times eight.
        const int width = type == 0x15 ? 4 : 8;
        for (std::uint64_t i = 0; i < n; ++i) {
          if (!def[static_cast<std::size_t>(i)]) continue;
          auto t = TRY(p.bytes(static_cast<std::uint64_t>(width)));
          std::uint64_t v = 0;
          for (int k = 0; k < width; ++k) v |= std::uint64_t(t[k]) << (8 * k);
          SevenzEntry& e = entries[static_cast<std::size_t>(i)];
          if (type == 0x12) e.ctime = v;
          else if (type == 0x13) e.atime = v;
          else e.attributes = static_cast<std::uint32_t>(v);
        }
        break;
      }
      default:
        break;  // anti items and the rest: not needed
    }
  }
  // The folder each stream lies in, in order.
  std::vector<std::size_t> stream_folder;
  // Substream counts of 2, 0 and 1 give folders 0, 0, 2. The second condition stops a huge
  // declared count from growing the list past the sizes that were read.
  for (std::size_t f = 0; f < s.folders.size(); ++f)
    for (std::uint64_t k = 0; k < s.folders[f].substreams && stream_folder.size() < s.substream_sizes.size(); ++k)
      stream_folder.push_back(f);
  std::size_t stream = 0, empty_index = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    SevenzEntry& e = entries[i];
    // An entry without data is a folder unless 0x0F marks it as a file. empty_index moves on only
    // at such entries: with empty_stream 0, 1, 1 and empty_file 0, 1, the second entry is a folder
    // and the third an empty file.
    if (empty_stream.size() > i && empty_stream[i]) {
      const bool is_file = empty_index < empty_file.size() && empty_file[empty_index];
      ++empty_index;
      e.dir = !is_file;
    } else {
      // Entries with data take the substreams in order, so more such entries than substreams means
      // a broken list.
      if (stream >= s.substream_sizes.size()) return broken_7z();
      e.folder = stream < stream_folder.size() ? stream_folder[stream] : 0;
      e.size = s.substream_sizes[stream++];
      e.has_stream = true;
    }
  }
  out.entries = std::move(entries);
  return {};
}

// Each block with the number of entries whose data it holds.
std::vector<SevenzBlock> sevenz_blocks_of(const SevenzStreams& s) {
  std::vector<SevenzBlock> out;
  for (const SevenzFolder& f : s.folders) out.push_back(SevenzBlock{f.substreams});
  return out;
}

}  // namespace sevenz


// The cap of 24 that run_aes puts on the power is not applied here, so the caller must bound it.
Result<std::array<std::uint8_t, 32>> sevenz_aes_key(const std::vector<std::uint8_t>& salt, const std::string& password,
                                                    unsigned power) {
  return sevenz::aes_key(salt, password, power);
}

Result<SevenzContents> read_7z_contents(JoinedVolumes& volumes, const std::optional<std::string>& password) {
  std::array<std::uint8_t, kSevenzStartHeaderSize> head{};
  volumes.seek(0);
  if (TRY(read_fully(volumes, head)) < head.size()) return unexpected_end();
  const std::optional<SevenzNextHeader> next = read_7z_start_header(head);
  if (!next) return Error::io(IoKind::InvalidInput, Message("archive.not_7z"));
  SevenzContents out;
  SevenzStreams main;
  // Without a next header the result has no entries and layout stays unset.
  if (next->size == 0) return out;
  // The offset is tested before the subtraction, which therefore cannot wrap; adding offset and
  // size could overflow.
  if (next->size > sevenz::kLargestHeader || next->offset > volumes.total() || next->size > volumes.total() - next->offset)
    return unexpected_end();
  std::vector<std::uint8_t> header(static_cast<std::size_t>(next->size));
  volumes.seek(next->offset);
  if (TRY(read_fully(volumes, header)) != header.size()) return unexpected_end();
  // An unpacked header may itself be encoded. Four rounds bound the nesting, and one still encoded
  // after that fails the kHeaderId test below.
  for (int round = 0; round < 4 && !header.empty() && header[0] == sevenz::kEncodedHeaderId; ++round) {
    sevenz::SevenzWalk w(std::span<const std::uint8_t>(header).subspan(1));
    const SevenzStreams s = TRY(sevenz::read_7z_streams_info(w));
    if (s.folders.empty()) return sevenz::broken_7z();
    // The flag is set before unpacking, so that a failure there can be told as a wrong or missing
    // password.
    for (const SevenzFolder& f : s.folders)
      for (const SevenzCoder& c : f.coders) out.enciphered = out.enciphered || sevenz::is_aes(c);
    auto unpacked = sevenz::unpack_7z_folder(volumes, s, 0, password);
    if (!unpacked) {
      // A wrong key unpacks noise that the decoder then refuses.
      if (out.enciphered) return password_needed_error();
      return std::move(unpacked).error();
    }
    // Noise that the decoder let through (a header only enciphered has no
    // decoder to refuse it) fails the header's own checksum, wherever it
    // would have failed to parse.
    // (With zlib not loadable the header is read unchecked.)
    const std::optional<std::uint32_t> crc = s.folders[0].crc ? zlib_crc32_of(*unpacked) : std::nullopt;
    if (crc && *crc != *s.folders[0].crc) return out.enciphered ? password_needed_error() : sevenz::broken_7z();
    header = std::move(*unpacked);
  }
  sevenz::SevenzWalk w(header);
  if (TRY(w.byte()) != sevenz::kHeaderId) return out.enciphered ? password_needed_error() : sevenz::broken_7z();
  // The sections are optional but come in rising order of id. Each branch reads its section and
  // then fetches the id of the next.
  std::uint8_t id = TRY(w.byte());
  if (id == 0x02) {
    TRY(sevenz::skip_7z_archive_properties(w));
    id = TRY(w.byte());
  }
  if (id == 0x03) {
    // Parsed only to step over it; the streams of this section are not kept.
    TRY(sevenz::read_7z_streams_info(w));
    id = TRY(w.byte());
  }
  if (id == 0x04) {
    main = TRY(sevenz::read_7z_streams_info(w));
    id = TRY(w.byte());
  }
  // Data blocks can be encrypted while the header is plain, so the main streams are checked as
  // well.
  for (const SevenzFolder& f : main.folders)
    for (const SevenzCoder& c : f.coders) out.enciphered = out.enciphered || sevenz::is_aes(c);
  out.blocks = sevenz::sevenz_blocks_of(main);
  if (id == 0x05) {
    // The sizes and folders of the entries come from main, so the streams section has to be read
    // before the files.
    TRY(sevenz::read_7z_files(w, main, out));
    out.layout = std::make_shared<const SevenzLayout>(SevenzLayout{main});
    id = TRY(w.byte());
  }
  // The end mark must follow the last section; an unknown or misplaced id ends up here as well.
  if (id != 0x00) return sevenz::broken_7z();
  return out;
}

}  // namespace quendral
