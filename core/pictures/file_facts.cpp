/*
 * Builds a text of facts about a file and stores it as a work file that can be shown. file_facts
 * tries the kinds of file in a fixed order, lets the matching reader extract the data, words it
 * through the caller's label renderer and passes the text to written. When a reader finds nothing,
 * the result is an empty FactsView; when storing fails, it is a message with the error.
 * has_file_facts_name applies the same tests without the readers, so a kind added to one function
 * belongs in the other too.
 */
#include "core/pictures/file_facts.h"

#include <string_view>
#include <vector>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/pictures/tracker_module.h"
#include "core/extract/extractor_choice.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/outlook_message.h"
#include "core/fs/file_kinds.h"
#include "core/i18n/size_text.h"
#include "core/models/model_file_facts.h"
#include "core/models/neural_model_facts.h"
#include "core/pictures/facts_lines.h"
#include "core/pictures/picture_facts.h"
#include "core/pictures/picture_format.h"
#include "core/platform/atomic_write.h"
#include "core/platform/program_folders.h"
#include "core/platform/regular_file.h"
#include "core/platform/work_file_name.h"
#include "core/text/utf8_cut.h"
#include "core/text/white_space.h"
#include "core/tools/adoc_reading_text.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

enum class FactsKind { None, Workbook, OpenDocumentWorkbook, Epub, OutlookMessage };

constexpr std::uint64_t kAsciidocReadLimit = 8 * 1024 * 1024;
// The most text of a workbook the view holds: the spreadsheet reader's
// own limit (the index keeps far less of a document). A book keeps what
// every reading of it keeps, DOCUMENT_TEXT_CAP.
constexpr std::size_t kWorkbookTextShown = 64 * 1024 * 1024;
constexpr std::size_t kOperatorsListed = 40;
constexpr std::size_t kChatTemplateCharacters = 200'000;

FactsKind facts_kind_of(const fs::path& path) {
  std::string ext = path.extension().native();
  // A name that ends in a dot has "." as its extension, with nothing behind it to compare.
  if (ext.size() < 2) return FactsKind::None;
  ext.erase(0, 1);
  lower_ascii_in_place(ext);
  // Kept apart from the other workbooks for its label alone; both kinds go through
  // read_spreadsheet.
  if (ext == "ods") return FactsKind::OpenDocumentWorkbook;
  if (ext == "xls" || ext == "xlsx" || ext == "xlsm" || ext == "xlsb") return FactsKind::Workbook;
  if (ext == "epub") return FactsKind::Epub;
  if (ext == "msg") return FactsKind::OutlookMessage;
  return FactsKind::None;
}

// The last component when it is a name; empty for a root, "." or "..".
std::string shown_name(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return to_valid_utf8(name.native());
}

// A name F3 may find a language model's header behind: GGUF, safetensors
// and their index, pickles (named, never opened) and names without an
// extension, as the blobs of model stores are (not hidden names, which are
// settings files).
bool may_be_model_file(const fs::path& path) {
  const std::string ext = file_extension_lowercase(path.native());
  if (path.filename().native().starts_with('.')) return false;
  // A yes marks a candidate only, and read_model_file_facts decides. The index file is matched by
  // the end of its whole name, since its extension is just "json".
  return ext.empty() || ext == "gguf" || ext == "safetensors" || ext == "pt" || ext == "pth" || ext == "ckpt" ||
         ext == "bin" || path.filename().native().ends_with(".safetensors.index.json");
}

// A value a file gives, on one line of the facts: each line break in it
// (CR LF, LF or CR) becomes a middle dot, so that what follows it cannot
// pass for a line, or a fact, of its own.
std::string on_one_line(std::string value) {
  if (value.find_first_of("\r\n") == std::string::npos) return value;
  std::string out;
  // A line feed of one byte becomes a dot of two, so the result can be longer than the value; the
  // spare bytes leave room for a few.
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\r' && value[i] != '\n') {
      out += value[i];
      continue;
    }
    // Steps over the CR of a CR LF pair, so that the pair gives one dot and not two.
    if (value[i] == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
    out += "\u00b7";
  }
  return out;
}

std::vector<FactLine> rendered(const std::vector<FactRow>& rows, const FactsLabelRenderer& render) {
  std::vector<FactLine> lines;
  lines.reserve(rows.size());
  // The value is flattened after rendering, so that a line break brought in by the rendering is
  // caught as well.
  for (const FactRow& row : rows) lines.push_back({render(row.label), on_one_line(render(row.value))});
  return lines;
}

std::size_t characters(std::string_view text) { return to_code_points(text).size(); }

// A heading, then each port's name padded to the widest and its description,
// then how many more the model has.
void add_port_section(std::string& text, const std::string& heading, const std::vector<NeuralPort>& ports,
                      std::uint64_t total, const FactsLabelRenderer& render) {
  // Without ports the whole section is left out, heading and closing line included.
  if (ports.empty()) return;
  std::size_t width = 0;
  for (const NeuralPort& port : ports) width = std::max(width, characters(port.name));
  text += "\n" + heading + "\n";
  for (const NeuralPort& port : ports)
    text += "  " + on_one_line(port.name) + std::string(width - characters(port.name), ' ') + "  " +
            on_one_line(port.description) + "\n";
  // The list can be shorter than the model's own count: 12 in total with 10 listed gives "n" = 2.
  // The comparison also keeps the unsigned subtraction from wrapping.
  if (total > ports.size())
    text += "  " + render(Message("neural.more", {{"n", std::to_string(total - ports.size())}})) + "\n";
}

std::string neural_text(const std::string& name, const NeuralFacts& facts, const FactsLabelRenderer& render) {
  std::string text = on_one_line(name) + "\n\n" + facts_text(rendered(neural_facts_lines(facts), render));
  add_port_section(text, render(Message("neural.inputs")), facts.inputs, facts.inputs_total, render);
  add_port_section(text, render(Message("neural.outputs")), facts.outputs, facts.outputs_total, render);
  if (!facts.operators.empty()) {
    text += "\n" + render(Message("neural.operators")) + "\n";
    // Operators appear in the order the reader gives, up to the limit.
    for (std::size_t i = 0; i < facts.operators.size() && i < kOperatorsListed; ++i) {
      std::string count = std::to_string(facts.operators[i].count);
      // Counts are set right in six columns: 42 gets four spaces in front. A longer count stays
      // whole, and the test keeps 6 - size from wrapping.
      if (count.size() < 6) count.insert(0, 6 - count.size(), ' ');
      text += "  " + count + "  " + on_one_line(facts.operators[i].name) + "\n";
    }
  }
  return text + "\n" + render(Message("neural.tui")) + "\n";
}

std::string module_text(const std::string& name, const ModuleFacts& module, const FactsLabelRenderer& render) {
  std::string text = on_one_line(name) + "\n\n" + facts_text(rendered(module_facts_lines(module), render));
  if (!module.sample_names.empty()) {
    // Sample names are listed in the module's order, without numbers or a limit.
    text += "\n" + render(Message("facts.sample_names")) + "\n";
    for (const std::string& sample : module.sample_names) text += "  " + on_one_line(sample) + "\n";
  }
  return text;
}

std::string model_file_text(const std::string& name, const ModelFileFacts& facts, const FactsLabelRenderer& render,
                            std::string& kind) {
  const std::vector<FactLine> lines = rendered(facts.lines, render);
  const std::string format_label = render(Message("facts.format"));
  // By now the rows are plain text, so the format is found by its rendered label. The first match
  // goes into `kind`, which stays as the caller set it when no line matches.
  for (const FactLine& line : lines)
    if (line.label == format_label) {
      kind = line.value;
      break;
    }
  std::string text = on_one_line(name) + "\n\n" + facts_text(lines);
  if (facts.chat_template) {
    std::u32string points = to_code_points(*facts.chat_template);
    // Cut by code points, so no character is split. The template also keeps its line breaks,
    // unlike the values above it.
    if (points.size() > kChatTemplateCharacters) points.resize(kChatTemplateCharacters);
    text += "\n" + render(Message("local_models.chat_template")) + "\n\n" + from_code_points(points) + "\n";
  }
  return text;
}

std::optional<std::string> asciidoc_source(const fs::path& path) {
  std::optional<RegularFile> file = open_regular_file(path.string());
  if (!file) return std::nullopt;
  // The buffer takes the file's size or the limit, whichever is smaller, and is then shrunk to
  // what was really read. A character split by the limit is left to to_valid_utf8.
  std::string bytes(static_cast<std::size_t>(std::min(kAsciidocReadLimit, file->size())), '\0');
  bytes.resize(read_file_at(*file, 0, bytes.data(), bytes.size()));
  return to_valid_utf8(bytes);
}

// The text a reader put into the sink. When it left some out, the text
// ends at its last whole line, and a closing line says that the view
// shows only the first part.
std::string shown_document_text(TextSink& sink, const FactsLabelRenderer& render) {
  // The text is moved out, so the sink must not be read for it afterwards.
  if (!text_sink_was_cut(sink)) return std::move(sink.text);
  std::string text = std::move(sink.text);
  // Cut at a character's border first, as the text in the sink can be longer than the cap.
  if (text.size() > sink.cap) text.resize(utf8_cut(text, sink.cap));
  const std::size_t last_break = text.rfind('\n');
  // Keeps the last line break itself: "ab", a break and "cd" leave three bytes. A text without a
  // break has no whole line and becomes empty.
  text.resize(last_break == std::string::npos ? 0 : last_break + 1);
  // The size named is that of the text kept, since it is taken after both cuts and before this
  // line is added.
  text += "\n" + render(Message("facts.text_cut", {{"size", format_size_with_units(text.size())}})) + "\n";
  return text;
}

std::string message_facts(const OutlookMessage& message, const FactsLabelRenderer& render) {
  std::vector<FactLine> lines{{render(Message("preview.subject")), message.subject},
                              {render(Message("preview.from")), message.from},
                              {render(Message("preview.to")), message.to},
                              {render(Message("preview.date")), message.date}};
  bool first = true;
  for (const MessageAttachment& a : message.attachments) {
    std::string value = a.name ? *a.name : render(Message("facts.unnamed"));
    value += " (" + format_size_with_units(a.size) + ")";
    // Only the first attachment carries the label. The others have an empty one, which facts_text
    // pads, so they line up below it.
    lines.push_back({first ? render(Message("preview.attachments")) : std::string(), std::move(value)});
    first = false;
  }
  std::string text = facts_text(lines) + "\n" + message.body + "\n";
  // The reader keeps only the first part of a long body: say so, as the
  // view of a document cut by its reader does.
  if (message.body_cut)
    text += "\n" + render(Message("facts.text_cut", {{"size", format_size_with_units(message.body.size())}})) + "\n";
  return text;
}

// Both failures, no folder or no file, come back as a message holding the error; `label` is used
// only on success.
FactsView written(const fs::path& source, const std::string& text, std::string label) {
  Result<fs::path> folder = process_cache_dir("peek", true);
  if (!folder) return FactsView{FactsView::Kind::Message, std::move(folder).error(), {}, {}};
  const fs::path target = *folder / work_file_name(shown_name(source), ".txt");
  // Written atomically, so that a viewer does not open a half-written text under this name.
  if (Status done = write_file_atomically(target, text, false); !done)
    return FactsView{FactsView::Kind::Message, std::move(done).error(), {}, {}};
  return FactsView{FactsView::Kind::Shown, std::nullopt, target, std::move(label)};
}

}  // namespace

// True says only that a kind fits. file_facts can still return an empty view when the reader finds
// nothing.
bool has_file_facts_name(const fs::path& path) {
  return picture_format_of(path.string()) || is_tracker_module(path) || is_neural_model(path) ||
         may_be_model_file(path) || is_asciidoc_file(path.native()) || facts_kind_of(path) != FactsKind::None;
}

FactsView file_facts(const fs::path& path, const FactsLabelRenderer& render) {
  const std::string name = shown_name(path);
  if (picture_format_of(path.string())) {
    std::optional<std::vector<FactRow>> rows = picture_facts(path.string());
    // The test for no rows also protects lines.front() below, which needs at least one line.
    if (!rows || rows->empty()) return {};
    const std::vector<FactLine> lines = rendered(*rows, render);
    return written(path,
                   on_one_line(name) + "\n\n" + facts_text(lines) + "\n" + render(Message("facts.picture_tui")) + "\n",
                   lines.front().value);
  }
  if (is_tracker_module(path)) {
    std::optional<ModuleFacts> module = tracker_module_facts(path);
    // A failed reading ends the search: the tests further down are not tried for a file of this
    // kind.
    if (!module) return {};
    return written(path, module_text(name, *module, render), module->format);
  }
  if (is_neural_model(path)) {
    std::optional<NeuralFacts> facts = read_neural_model_facts(path);
    if (!facts) return {};
    return written(path, neural_text(name, *facts, render), render(facts->format));
  }
  // Here a failed reading goes on to the next tests, because a name without an extension or with
  // "bin" says little about the contents.
  if (may_be_model_file(path))
    if (std::optional<ModelFileFacts> facts = read_model_file_facts(path)) {
      std::string kind;
      // Built in a statement of its own because it fills `kind`: inside the call to written, the
      // order in which the two arguments are evaluated would not be fixed.
      std::string text = model_file_text(name, *facts, render, kind);
      return written(path, text, std::move(kind));
    }
  if (is_asciidoc_file(path.native())) {
    std::optional<std::string> source = asciidoc_source(path);
    if (!source) return {};
    return written(path, asciidoc_reading_text(*source), "AsciiDoc");
  }
  const FactsKind kind = facts_kind_of(path);
  switch (kind) {
    case FactsKind::None:
      return {};
    case FactsKind::Workbook:
    case FactsKind::OpenDocumentWorkbook: {
      // The cap on the sink bounds the text, as the reader itself is given no limit;
      // shown_document_text adds the notice when something was left out.
      TextSink sink{.cap = kWorkbookTextShown};
      // A workbook whose text is all white space counts as having nothing to show.
      if (!read_spreadsheet(path.native(), NO_READ_LIMIT, sink) || trim_white_space(sink.text).empty()) return {};
      return written(path, shown_document_text(sink, render), kind == FactsKind::Workbook ? "Excel" : "OpenDocument");
    }
    case FactsKind::Epub: {
      TextSink sink;
      if (!read_html_or_epub(path.native(), NO_READ_LIMIT, sink) || trim_white_space(sink.text).empty()) return {};
      return written(path, shown_document_text(sink, render), "EPUB");
    }
    case FactsKind::OutlookMessage: {
      std::optional<OutlookMessage> message = extract_outlook_msg(path.native());
      if (!message) return {};
      return written(path, message_facts(*message, render), "Outlook MSG");
    }
  }
  return {};
}

}  // namespace quendral
