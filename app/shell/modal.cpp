#include "app/shell/modal.h"

#include <utf8proc.h>

#include "core/base/utf8.h"

namespace quendral {

namespace {

// Lower case, code point by code point; bytes that are not UTF-8 stay.
std::string lower_for_filter(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = 0;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0) {
      out.push_back(static_cast<char>(*p));
      ++p;
      --left;
      continue;
    }
    append_utf8(out, static_cast<char32_t>(utf8proc_tolower(cp)));
    p += n;
    left -= n;
  }
  return out;
}

}  // namespace

std::vector<std::size_t> modal::Menu::visible_rows() const {
  std::vector<std::size_t> rows;
  std::string needle = lower_for_filter(filter);
  for (std::size_t i = 0; i < entries.size(); ++i)
    if (needle.empty() || lower_for_filter(entries[i].label).find(needle) != std::string::npos) rows.push_back(i);
  return rows;
}

std::optional<Modal> PendingDialogs::take_oldest() {
  if (queue_.empty()) return std::nullopt;
  Modal m = std::move(queue_.front());
  queue_.pop_front();
  return m;
}

bool open_pending_dialog(std::optional<Modal>& slot, PendingDialogs& pending) {
  if (slot) return false;
  std::optional<Modal> next = pending.take_oldest();
  if (!next) return false;
  slot.emplace(std::move(*next));
  return true;
}

void open_job_dialog(std::optional<Modal>& slot, PendingDialogs& pending, Modal dialog) {
  if (slot && slot->is<modal::Editor>()) {
    pending.push(std::move(dialog));
    return;
  }
  slot.emplace(std::move(dialog));
}

Modal message_dialog(std::string title, std::string text) {
  return Modal(modal::Message{std::move(title), std::move(text)});
}

}  // namespace quendral
