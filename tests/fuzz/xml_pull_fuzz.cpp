// Fuzzes the XML pull reader: the same text gives the same events however
// the source hands it out (character data may come in other pieces, so
// runs of it are joined before they are compared), the events stay within
// the text, and the reader always ends.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/extract/checked_text_reader.h"
#include "core/extract/xml_pull_reader.h"

namespace {

using namespace quendral;

// Hands out the text in pieces whose sizes follow `sizes` in turn.
class PieceReader final : public ByteReader {
 public:
  PieceReader(std::string_view data, std::vector<std::size_t> sizes) : data_(data), sizes_(std::move(sizes)) {}
  Result<std::size_t> read(char* buffer, std::size_t size) override {
    const std::size_t step = sizes_.empty() ? size : sizes_[turn_++ % sizes_.size()];
    const std::size_t n = std::min({size, step, data_.size() - at_});
    std::memcpy(buffer, data_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  std::string_view data_;
  std::vector<std::size_t> sizes_;
  std::size_t turn_ = 0;
  std::size_t at_ = 0;
};

std::vector<std::string> events(std::string_view text, std::vector<std::size_t> sizes) {
  PieceReader source(text, std::move(sizes));
  StreamTextReader checked(source);
  XmlPullReader reader(checked);
  std::vector<std::string> out;
  for (;;) {
    const XmlEvent e = reader.next();
    std::string line(1, static_cast<char>('0' + static_cast<int>(e.kind)));
    line.append(e.name).append(1, '\x01').append(e.attributes).append(1, '\x01').append(e.text);
    if (e.kind == XmlEventKind::Start || e.kind == XmlEventKind::End || e.kind == XmlEventKind::Empty) {
      if (e.name.empty()) __builtin_trap();
    }
    const bool data = e.kind == XmlEventKind::Text || e.kind == XmlEventKind::CData;
    if (data && !out.empty() && out.back()[0] == line[0])
      out.back().append(e.text);
    else
      out.push_back(line);
    if (e.kind == XmlEventKind::Eof || e.kind == XmlEventKind::Error) break;
    if (out.size() > 4 * text.size() + 8) __builtin_trap();  // more events than the text can hold
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte picks the piece sizes, the rest is the text.
  std::vector<std::size_t> sizes;
  for (unsigned bit = 0; bit < 8; ++bit) sizes.push_back(1 + ((data[0] >> bit) & 1) * (bit + 2));
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (events(text, {}) != events(text, sizes)) __builtin_trap();
  return 0;
}
