#pragma once
// What whisper-cli prints, turned into transcript lines ("[1:15] Hello
// there."), the size marker the container's script prints before it, and
// the one-line reason of a failed tool's error output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quendral {

// The last line of an error output that is not blank, trimmed.
std::string last_error_line(std::string_view bytes);

// Seconds of sound the container's marker line reports; none without one.
std::optional<std::uint64_t> wav_marker_seconds(std::string_view output);

struct TranscriptLine {
  std::uint64_t seconds = 0;  // in the recording
  std::string text;
};

// The next segment line of `output` from `at` (which moves past it); none
// when no line is left. Lines that are not segments are passed over.
std::optional<TranscriptLine> next_transcript_line(std::string_view output, std::size_t& at, std::uint64_t start);

// "[m:ss] text", or "[h:mm:ss] text" from an hour on.
std::string format_transcript_line(const TranscriptLine& line);

// Every segment of whisper-cli's output, its time moved on by `start`,
// one line each, joined by "\n".
std::string transcript_from_output(std::string_view output, std::uint64_t start);

}  // namespace quendral
