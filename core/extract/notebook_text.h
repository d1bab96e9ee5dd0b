#pragma once
// Jupyter notebooks as text: every cell's source and the text of its
// outputs (stream text, plain-text results, error names and messages), in
// both the current layout and the older one with worksheets. The JSON is
// walked as a stream of events: no tree is built, unwanted values are
// parsed and dropped.

#include <cstddef>
#include <string>
#include <string_view>


namespace quendral {

class ByteRegex;

inline constexpr std::size_t NOTEBOOK_OUTPUT_LIMIT = 16384;  // all outputs of one cell
inline constexpr int NOTEBOOK_NESTING_LIMIT = 128;

enum class NotebookMode { Document, Cell, Output, Data, Text };

struct NotebookSeed {
  std::string* target;  // where kept text goes
  std::size_t limit;    // the target never grows past this
  NotebookMode mode;
};

// Terminal escape sequences and base64 data URIs, removed from kept text.
const ByteRegex& notebook_noise_re();

// The seed of the value of `key` in an object of `mode`; `known` is false
// for keys whose values are dropped. `outputs` is the object's outputs text.
NotebookSeed notebook_map_value(const NotebookSeed& object, std::string_view key, std::string& outputs, bool& known,
                                bool& line_after);

// Walks the notebook `json` from `seed` (mode Document), appending kept
// text; false on a syntax or type error or nesting deeper than 128 levels.
// Text appended before an error stays.
bool notebook_text(std::string_view json, const NotebookSeed& seed);

}  // namespace quendral
