/*
 * Picks the message for each reason, reading the detail from the field to_off put it in: the
 * folder for not_read, the text for the others that show one.
 */
#include "core/helper/find_off_text.h"

namespace quendral::helper {

Message find_off_text(const Off& off) {
  switch (off.reason) {
    case Off::Reason::no_helper: return Message("find.off_no_helper");
    case Off::Reason::text_off: return Message("find.off_text");
    case Off::Reason::not_read: return Message("find.off_not_read", {{"folder", off.folder.string()}});
    case Off::Reason::meaning_off: return Message("find.off_meaning");
    case Off::Reason::meaning_error: return Message("settings.meaning_error", {{"why", off.text}});
    case Off::Reason::ask_needs_meaning: return Message("find.off_ask_meaning");
    case Off::Reason::ask_no_model: return Message("find.off_ask_model");
    case Off::Reason::ask_model: return Message("find.off_as_given", {{"text", off.text}});
    case Off::Reason::no_answer: return Message("find.off_no_answer");
  }
  // Reached only by a number outside the enum, which to_off's cast could produce; without a
  // default case the compiler can still warn about an unhandled reason.
  return Message("find.off_no_helper");
}

}  // namespace quendral::helper
