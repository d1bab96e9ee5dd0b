#pragma once
// Viewing a file as its facts: a picture, a tracker module, a neural
// network or a language model as its facts (with sample names, inputs,
// outputs and operators, or the whole chat template), an AsciiDoc document
// as reading text, a workbook, an EPUB book or an Outlook message as its
// readable text (cells one row a line, chapters, headers and body) instead
// of its bytes. The text is written into
// the process's "peek" folder, emptied first, so only the latest facts file
// exists; the viewer then opens it under the kind's label.
//
// The readers may read hundreds of MiB: call `file_facts` on a job's
// thread, never on the run loop. `has_file_facts_name` is the cheap test by
// name that decides whether to start that job.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/base/message.h"
#include "core/base/result.h"

namespace quendral {

struct FactsView {
  enum class Kind { NoFacts, Message, Shown };
  Kind kind = Kind::NoFacts;
  std::optional<Error> error;    // Message: why the facts file could not be written
  std::filesystem::path text;    // Shown: the facts file
  std::string label;             // Shown: the kind ("PCX", "ONNX", "AsciiDoc", "Excel" …)
};

// Renders the catalog labels of the lines ("Subject", "From" …).
using FactsLabelRenderer = std::function<std::string(const Message&)>;

// Whether the file is of a kind with facts, by its name alone.
bool has_file_facts_name(const std::filesystem::path& path);

// The facts of the file written into the peek folder, NoFacts when it is of
// no such kind or its reader finds nothing.
FactsView file_facts(const std::filesystem::path& path, const FactsLabelRenderer& render);

}  // namespace quendral
