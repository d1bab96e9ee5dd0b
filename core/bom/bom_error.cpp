/*
 * Turns a BomError into a message for display, chosen by its kind; the two parse kinds also fill
 * in the line and the reader's words.
 */
#include "core/bom/bom_error.h"

namespace quendral::bom {

Message bom_error_message(const BomError& error) {
  switch (error.kind) {
    case BomError::Kind::NotCycloneDx: return Message("err.bom.not_cyclonedx");
    case BomError::Kind::InvalidJson:
      return Message("err.bom.invalid_json", {{"line", std::to_string(error.line)}, {"message", error.message}});
    case BomError::Kind::InvalidXml:
      return Message("err.bom.invalid_xml", {{"line", std::to_string(error.line)}, {"message", error.message}});
    case BomError::Kind::UnsafeXml: return Message("err.bom.unsafe_xml");
    case BomError::Kind::TooLarge: return Message("err.bom.too_large");
    case BomError::Kind::Io: break;
  }
  // Only Io leaves the switch by break; without a stored system error its message text is shown
  // untranslated.
  return error.io ? error_message(*error.io) : Message::as_is(error.message);
}

}  // namespace quendral::bom
