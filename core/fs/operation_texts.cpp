#include "core/fs/operation_texts.h"

#include "core/i18n/render.h"
#include "core/base/utf8.h"

#include <algorithm>

#include "core/i18n/plural.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

struct KindKeys {
  std::string_view stop;     // plural: {n} of {all}
  std::string_view one;      // {what}
  std::string_view counted;  // plural: {done} of {all}; {n} failed
};

KindKeys keys_for(FileOpKind kind) {
  switch (kind) {
    case FileOpKind::Pack:
    case FileOpKind::PackEncrypted:
      return {"stop.done.pack", "error.pack", "error.counted_pack"};
    case FileOpKind::Copy: return {"stop.done.copy", "error.copy", "error.counted_copy"};
    case FileOpKind::Move: return {"stop.done.move", "error.move", "error.counted_move"};
    case FileOpKind::Extract: return {"stop.done.extract", "error.extract", "error.counted_extract"};
    case FileOpKind::Trash: return {"stop.done.trash", "error.trash", "error.counted_trash"};
    case FileOpKind::Delete: return {"stop.done.delete", "error.delete", "error.counted_delete"};
    case FileOpKind::Create: break;
  }
  return {"stop.stopped", "error.create", "error.create"};
}

std::string count_text(std::uint64_t n) { return localize_digits(std::to_string(n)); }

// Bytes that are not UTF-8 become U+FFFD, one per broken sequence.
std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    auto c = static_cast<unsigned char>(bytes[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; min = 0x10000; }
    std::size_t k = 1;
    for (; len != 0 && k < len && i + k < bytes.size(); ++k) {
      auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) break;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (len != 0 && k == len && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF)) {
      append_utf8(out, cp);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += std::max<std::size_t>(1, k);
    }
  }
  return out;
}

}  // namespace

Message stop_summary_message(FileOpKind kind, std::uint64_t done, std::uint64_t total) {
  if (kind == FileOpKind::Create) return Message("stop.stopped");
  return Message::plural(std::string(keys_for(kind).stop), done, {{"all", count_text(total)}});
}

Message file_operation_error_message(FileOpKind kind, std::string_view what, std::uint64_t total,
                                     std::uint64_t failed) {
  failed = std::min(failed, total);
  const KindKeys keys = keys_for(kind);
  if (total >= 2 && kind != FileOpKind::Create) {
    // Every kind, pack included, counts what did succeed.
    return Message::plural(std::string(keys.counted), failed,
                           {{"done", count_text(total - failed)}, {"all", count_text(total)}});
  }
  return Message(std::string(keys.one), {{"what", std::string(what)}});
}

std::string stop_summary(FileOpKind kind, std::uint64_t done, std::uint64_t total) {
  return render(stop_summary_message(kind, done, total));
}

std::string file_operation_error_text(FileOpKind kind, std::string_view what, std::uint64_t total,
                                      std::uint64_t failed) {
  return render(file_operation_error_message(kind, what, total, failed));
}

Result<std::vector<std::pair<std::string, std::filesystem::path>>> collect_pack_members(
    const std::vector<std::filesystem::path>& items) {
  std::vector<std::pair<std::string, std::filesystem::path>> members;
  members.reserve(items.size());
  for (const std::filesystem::path& item : items) {
    // The last component, with separators and "." components passed over.
    std::string_view text = item.native();
    std::string_view last;
    std::size_t pos = 0;
    while (pos < text.size()) {
      std::size_t end = text.find('/', pos);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(pos, end - pos);
      if (!part.empty() && part != ".") last = part;
      pos = end + 1;
    }
    if (last.empty() || last == "..")
      return Error::io(IoKind::InvalidInput, "nothing to add");
    members.emplace_back(utf8_lossy(last), item);
  }
  return members;
}

}  // namespace quendral
