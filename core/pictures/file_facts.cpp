#include "core/pictures/file_facts.h"

#include <string_view>
#include <vector>

#include "core/base/ascii_case.h"
#include "core/base/utf8.h"
#include "core/extract/extractor_choice.h"
#include "core/extract/extractor_entries.h"
#include "core/extract/outlook_message.h"
#include "core/i18n/size_text.h"
#include "core/pictures/facts_lines.h"
#include "core/platform/atomic_write.h"
#include "core/platform/program_folders.h"

namespace quendral {
namespace {

namespace fs = std::filesystem;

enum class FactsKind { None, Workbook, OpenDocumentWorkbook, Epub, OutlookMessage };

FactsKind facts_kind_of(const fs::path& path) {
  std::string ext = path.extension().native();
  if (ext.size() < 2) return FactsKind::None;
  ext.erase(0, 1);
  lower_ascii_in_place(ext);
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

std::string message_facts(const OutlookMessage& message, const FactsLabelRenderer& render) {
  std::vector<FactLine> lines{{render(Message("preview.subject")), message.subject},
                              {render(Message("preview.from")), message.from},
                              {render(Message("preview.to")), message.to},
                              {render(Message("preview.date")), message.date}};
  bool first = true;
  for (const MessageAttachment& a : message.attachments) {
    std::string value = a.name ? *a.name : render(Message("facts.unnamed"));
    value += " (" + format_size_with_units(a.size) + ")";
    lines.push_back({first ? render(Message("preview.attachments")) : std::string(), std::move(value)});
    first = false;
  }
  return facts_text(lines) + "\n" + message.body + "\n";
}

FactsView written(const fs::path& source, const std::string& text, std::string label) {
  Result<fs::path> folder = process_cache_dir("peek", true);
  if (!folder) return FactsView{FactsView::Kind::Message, std::move(folder).error(), {}, {}};
  const fs::path target = *folder / (shown_name(source) + ".txt");
  if (Status done = write_file_atomically(target, text, false); !done)
    return FactsView{FactsView::Kind::Message, std::move(done).error(), {}, {}};
  return FactsView{FactsView::Kind::Shown, std::nullopt, target, std::move(label)};
}

}  // namespace

bool has_file_facts_name(const fs::path& path) { return facts_kind_of(path) != FactsKind::None; }

FactsView file_facts(const fs::path& path, const FactsLabelRenderer& render) {
  const FactsKind kind = facts_kind_of(path);
  switch (kind) {
    case FactsKind::None:
      return {};
    case FactsKind::Workbook:
    case FactsKind::OpenDocumentWorkbook: {
      EntryText text = extract_spreadsheet(path.native(), NO_READ_LIMIT);
      if (!text) return {};
      return written(path, *text, kind == FactsKind::Workbook ? "Excel" : "OpenDocument");
    }
    case FactsKind::Epub: {
      EntryText text = extract_html_or_epub(path.native(), NO_READ_LIMIT);
      if (!text) return {};
      return written(path, *text, "EPUB");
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
