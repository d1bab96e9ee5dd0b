/*
 * Decodes a stream through its chain of filters while keeping the output under a limit. Each
 * filter reports whether it succeeded, cannot be applied, or would exceed the limit; the first
 * failure ends the chain, and the bytes decoded so far are discarded. The caller thus gets the
 * fully decoded bytes, the stream's own bytes, or a refusal with neither.
 */
#include "core/pdf/stream_filters.h"

#include <limits>
#include <optional>
#include <vector>

#include "core/extract/inflate_reader.h"
#include "core/extract/read_decompressed_limited.h"
#include "core/pdf/filter_decoders.h"

namespace quendral::pdf {
namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

// The Filter entry as a list of names; none when it cannot be read.
std::optional<std::vector<std::string>> filter_names(const PdfDict& dict) {
  const PdfObject* filter = dict.get("Filter");
  if (filter == nullptr) return std::nullopt;
  if (const std::string* name = filter->as_name()) return std::vector<std::string>{*name};
  const PdfArray* array = filter->as_array();
  if (array == nullptr) return std::nullopt;
  std::vector<std::string> names;
  for (const PdfObject& item : *array) {
    const std::string* name = item.as_name();
    // One item that is not a name spoils the whole list, as skipping it would run the remaining
    // filters on the wrong input.
    if (name == nullptr) return std::nullopt;
    names.push_back(*name);
  }
  return names;
}

std::int64_t int_entry(const PdfDict* parms, std::string_view key, std::int64_t fallback) {
  if (parms == nullptr) return fallback;
  const PdfObject* v = parms->get(key);
  const std::int64_t* i = v != nullptr ? v->as_int() : nullptr;
  return i != nullptr ? *i : fallback;
}

std::string inflate_limited(std::string_view data, std::uint64_t take, InflateReader::Format format) {
  std::string out;
  InflateReader reader(data, format);
  (void)read_decompressed_limited(reader, take, out);  // a damaged stream keeps its prefix
  return out;
}

// Raw makes the whole stream fall back to its undecoded bytes; Refused means too large, and no
// bytes are returned at all.
enum class Step { Done, Raw, Refused };

// The PNG predictors of DecodeParms, when asked for, applied to `data`.
Step apply_predictor(const PdfDict* parms, std::string& data) {
  if (parms == nullptr || data.empty()) return Step::Done;
  const std::int64_t predictor = int_entry(parms, "Predictor", 1);
  // Only 10 to 15 are acted on; with any other value the data stays unchanged and the step counts
  // as done.
  if (predictor < 10 || predictor > 15) return Step::Done;
  std::int64_t columns = int_entry(parms, "Columns", 1);
  std::int64_t colors = int_entry(parms, "Colors", 1);
  std::int64_t bits = int_entry(parms, "BitsPerComponent", 8);
  if (columns < 2) columns = 1;
  if (colors < 2) colors = 1;
  if (bits < 9) bits = 8;
  std::int64_t bits_per_pixel = 0;
  std::int64_t row_bytes = 0;
  if (__builtin_mul_overflow(colors, bits, &bits_per_pixel)) return Step::Raw;
  const std::int64_t pixel_bytes = bits_per_pixel / 8;
  if (__builtin_mul_overflow(pixel_bytes, columns, &row_bytes)) return Step::Raw;
  // Each row is stored with a filter byte in front, so the data must be longer than one plain row:
  // 3 colors of 8 bits in 100 columns make 300 bytes a row and need at least 301.
  if (row_bytes <= 0 || static_cast<std::uint64_t>(row_bytes) >= data.size()) return Step::Raw;
  std::optional<std::string> plain =
      png_unpredict(data, static_cast<std::size_t>(row_bytes), static_cast<std::size_t>(pixel_bytes));
  if (!plain) return Step::Raw;
  data = std::move(*plain);
  return Step::Done;
}

Step flate(std::string_view in, std::string& data, const PdfDict* parms, std::uint64_t limit) {
  // One byte more than allowed is asked for, so that too long an output can be told from one that
  // just fits: with a limit of 1000, 1001 bytes are refused. kNoLimit is passed on unchanged
  // because adding 1 would wrap it to 0.
  const std::uint64_t take = limit == kNoLimit ? limit : limit + 1;
  std::string out = inflate_limited(in, take, InflateReader::Format::Zlib);
  // Without its two-byte zlib header, as raw deflate data.
  if (out.empty() && in.size() >= 3) out = inflate_limited(in.substr(2), take, InflateReader::Format::Raw);
  if (out.size() > limit) return Step::Refused;
  const Step predicted = apply_predictor(parms, out);
  if (predicted != Step::Done) return predicted;
  // `data` is replaced only after both inflating and the predictor have succeeded.
  data = std::move(out);
  return Step::Done;
}

Step worst_case_checked(std::string_view in, std::string& data, const PdfDict* parms, std::uint64_t limit, bool lzw) {
  const std::uint64_t factor = lzw ? 4096 : 4;
  // These decoders take no limit, so the input is judged by its largest possible growth before
  // decoding; in ASCII85 a single "z" stands for four bytes. With a limit of 1048576, LZW input
  // may have 256 bytes and ASCII85 input 262144. Dividing the limit avoids the overflow that
  // multiplying the size could bring.
  if (in.size() > limit / factor) return Step::Refused;
  std::optional<std::string> out = lzw ? lzw_decode(in, int_entry(parms, "EarlyChange", 1) != 0) : ascii85_decode(in);
  if (!out) return Step::Raw;
  const Step predicted = apply_predictor(parms, *out);
  if (predicted != Step::Done) return predicted;
  data = std::move(*out);
  return Step::Done;
}

}  // namespace

DecodedContent decode_stream_limited(const PdfStream& stream, std::uint64_t limit) {
  DecodedContent result;
  result.raw = stream.data();
  std::optional<std::vector<std::string>> filters = filter_names(stream.dict);
  // Without a readable Filter entry, or with an empty list, the stream's own bytes are the answer.
  if (!filters || filters->empty()) return result;
  const PdfObject* parms_entry = stream.dict.get("DecodeParms");
  const PdfDict* parms = parms_entry != nullptr ? parms_entry->as_dict() : nullptr;

  // The first filter reads the stream's own bytes; each later one the
  // output of the one before.
  std::string data;
  bool first = true;
  for (const std::string& name : *filters) {
    const std::string_view in = first ? stream.data() : std::string_view(data);
    std::string out;
    // A filter not named below leaves the step at Raw, so "DCTDecode" after "FlateDecode" returns
    // the stream's original bytes and not the inflated ones.
    Step step = Step::Raw;
    if (name == "FlateDecode") {
      step = flate(in, out, parms, limit);
    } else if (name == "LZWDecode") {
      step = worst_case_checked(in, out, parms, limit, true);
    } else if (name == "ASCII85Decode") {
      step = worst_case_checked(in, out, parms, limit, false);
    }
    if (step == Step::Refused) {
      result.kind = DecodedContent::Kind::Refused;
      result.raw = {};
      return result;
    }
    if (step == Step::Raw) return result;
    // From the second filter on, `in` looks into `data`, so `data` may be overwritten only now
    // that the step is finished. The limit has been applied to each filter's output, not just to
    // the last.
    data = std::move(out);
    first = false;
  }
  result.kind = DecodedContent::Kind::Decoded;
  result.bytes = std::move(data);
  return result;
}

bool stream_has_name(const PdfStream& stream, std::string_view key, std::string_view name) {
  const PdfObject* entry = stream.dict.get(key);
  return entry != nullptr && entry->is_name(name);
}

}  // namespace quendral::pdf
