#include "core/i18n/render.h"

#include <cerrno>
#include <cstdlib>

#include "core/i18n/os_error_text.h"
#include "core/i18n/size_text.h"
#include "core/i18n/tr.h"

namespace quendral {
namespace {

// The text of one link of the chain; empty for a bare wrapper.
std::string link_text(const Error& e) {
  switch (e.kind()) {
    case ErrorKind::Message:
      return render(e.msg());
    case ErrorKind::Stopped:
      return tr("stop.stopped");
    case ErrorKind::Io:
      if (e.io_kind() == IoKind::Os) {
        std::string text = os_error_text(e.os_code());
        return e.detail().empty() ? text : e.detail() + ": " + text;
      }
      if (!e.detail().empty()) return e.detail();
      if (e.cause() != nullptr) return {};
      switch (e.io_kind()) {
        case IoKind::NotFound: return os_error_text(ENOENT);
        case IoKind::AlreadyExists: return os_error_text(EEXIST);
        default: return tr("oserr.other");
      }
  }
  return {};
}

}  // namespace

std::string render(const Message& message) {
  if (message.is_as_is()) {
    const std::string* text = message.arg("text");
    return text != nullptr ? *text : std::string();
  }
  if (message.key == kSizeMessageKey) {
    const std::string* bytes = message.arg("bytes");
    return format_size_with_units(bytes != nullptr ? std::strtoull(bytes->c_str(), nullptr, 10) : 0);
  }
  if (message.count) return tr_plural(message.key, *message.count, message.args);
  return tr(message.key, message.args);
}

std::string render(const Error& error) {
  if (error.is_stopped()) return tr("stop.stopped");
  std::string out;
  std::string last;  // the text of the link said last
  for (const Error* e = &error; e != nullptr; e = e->cause()) {
    std::string text = link_text(*e);
    if (text.empty()) continue;
    // A wrapper that names the path its cause names too ("…/x" around
    // "…/x: Not found") says it once.
    if (!last.empty() && (text == last || text.starts_with(last + ": "))) {
      out.resize(out.size() - last.size());
    } else if (!out.empty()) {
      out += ": ";
    }
    out += text;
    last = std::move(text);
  }
  return out;
}

}  // namespace quendral
