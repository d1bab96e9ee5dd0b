/*
 * Turns the text printed by the transcription tools into timed lines. Segments are pulled one at a
 * time through a position the caller holds, and the joined transcript is built by repeating that
 * pull until none is left. Lines that don't parse are skipped rather than reported, so the size
 * marker and other messages may stand between segments. The size marker and the error reason are
 * read by separate functions.
 */
#include "core/pictures/transcript_lines.h"

#include <charconv>
#include <cmath>

#include "core/base/clock_text.h"
#include "core/base/trim.h"
#include "core/base/utf8.h"

namespace quendral {

namespace {

// Takes one leading plus sign, then digits to the very end; "12a", an empty text and an
// overflowing number all give none.
std::optional<std::uint64_t> plain_number(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// Walks back from the end line by line, so trailing blank lines are passed over; empty when all
// lines are blank.
std::string last_error_line(std::string_view bytes) {
  const std::string text = to_valid_utf8(bytes);
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t newline = rest.rfind('\n');
    std::string_view line = newline == std::string_view::npos ? rest : rest.substr(newline + 1);
    std::string_view trimmed = trim(line);
    if (!trimmed.empty()) return std::string(trimmed);
    if (newline == std::string_view::npos) break;
    rest = rest.substr(0, newline);
  }
  return {};
}

// Looks at the first line alone, so the marker must come before any other output.
std::optional<std::uint64_t> wav_marker_seconds(std::string_view output) {
  std::string_view first = output.substr(0, output.find('\n'));
  if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
  constexpr std::string_view kMarker = "quendral-wav ";
  if (first.size() < 13 || !first.starts_with(kMarker)) return std::nullopt;
  auto bytes = plain_number(trim(first.substr(kMarker.size())));
  if (!bytes) return std::nullopt;
  // 44 bytes of WAV header, then 16,000 samples of 2 bytes a second: 32,044 bytes are 1 second.
  // The test keeps a smaller size from wrapping round in the subtraction.
  return *bytes < 44 ? 0 : (*bytes - 44) / 32000;
}

std::optional<TranscriptLine> next_transcript_line(std::string_view output, std::size_t& at, std::uint64_t start) {
  while (at < output.size()) {
    std::size_t newline = output.find('\n', at);
    std::string_view line = output.substr(at, newline == std::string_view::npos ? std::string_view::npos : newline - at);
    // Moves on before the line is judged, so each `continue` below reaches the next line and the
    // loop ends.
    at = newline == std::string_view::npos ? output.size() : newline + 1;
    line = trim(line);
    if (!line.starts_with('[')) continue;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) continue;
    std::string_view time = line.substr(1, close - 1);
    // Only the start time counts; the part from the arrow on is dropped.
    time = trim(time.substr(0, time.find("-->")));
    // Seconds with a fraction last, then minutes and hours, from the right.
    std::string_view pieces[3];
    std::size_t count = 0;
    // For "00:01:15.500" the pieces become "15.500", "01", "00". A time with fewer parts leaves
    // minutes or hours at 0.
    while (count < 3) {
      const std::size_t colon = time.rfind(':');
      pieces[count++] = colon == std::string_view::npos ? time : time.substr(colon + 1);
      if (colon == std::string_view::npos) break;
      time = time.substr(0, colon);
    }
    double seconds = 0;
    auto [end, ec] = std::from_chars(pieces[0].data(), pieces[0].data() + pieces[0].size(), seconds);
    if (pieces[0].empty() || ec != std::errc() || end != pieces[0].data() + pieces[0].size() || std::isnan(seconds))
      continue;
    std::optional<std::uint64_t> minutes = count > 1 ? plain_number(pieces[1]) : std::optional<std::uint64_t>(0);
    std::optional<std::uint64_t> hours = count > 2 ? plain_number(pieces[2]) : std::optional<std::uint64_t>(0);
    if (!minutes || !hours) continue;
    std::string_view text = trim(line.substr(close + 1));
    if (text.empty()) continue;
    // The fraction is cut off, a negative time becomes 0, and a huge or infinite one is capped
    // because the conversion would be undefined.
    const std::uint64_t whole = !(seconds > 0) ? 0 : seconds >= 1.8e19 ? std::uint64_t{18000000000000000000u}
                                                                       : static_cast<std::uint64_t>(seconds);
    // With a `start` of 600, the segment at 00:01:15.500 is placed at 60 + 600 + 15 = 675 seconds.
    return TranscriptLine{*hours * 3600 + *minutes * 60 + start + whole, std::string(text)};
  }
  return std::nullopt;
}

std::string format_transcript_line(const TranscriptLine& line) {
  return "[" + clock_text(line.seconds) + "] " + line.text;
}

std::string transcript_from_output(std::string_view output, std::uint64_t start) {
  std::string joined;
  std::size_t at = 0;
  while (auto line = next_transcript_line(output, at, start)) {
    if (!joined.empty()) joined += '\n';
    joined += format_transcript_line(*line);
  }
  return joined;
}

}  // namespace quendral
