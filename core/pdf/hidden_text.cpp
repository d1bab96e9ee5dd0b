/*
 * Replays painting operators over a small graphics state and notes, for each text-showing
 * operator, whether its text would be seen. page_may_hide_text reads resources alone and can rule
 * a page out beforehand; analyse_visibility does the replay and calls itself for Forms. Operators
 * change VisibilityState, painting ones set PaintFlags, and text_hidden combines both at the
 * moment text is shown, so drawing order decides the result. record_mask merges the outcomes when
 * a stream is drawn more than once. Doubt leans towards visible: an unknown colour space is not
 * white, and a stream that is refused or does not parse counts as paint.
 */
#include "core/pdf/hidden_text.h"

#include <cmath>
#include <limits>

#include "core/pdf/stream_filters.h"

namespace quendral::pdf {
namespace {

constexpr std::uint64_t kMaxAnalysedWeight = 2097152;

bool past(PdfDeadline deadline) { return std::chrono::steady_clock::now() >= deadline; }

std::optional<double> number(const PdfDocument& document, const PdfObject& object) {
  const PdfObject* target = resolve_all(document, object);
  return target != nullptr ? target->as_number() : std::nullopt;
}

// The last operand when it is a name.
const std::string* name_operand(const ContentOperation& op) {
  return op.operands.empty() ? nullptr : op.operands.back().as_name();
}

// A real operand is cut towards zero, so 3.9 gives mode 3 and -0.5 gives mode 0. NaN and values
// near or beyond the 64-bit limits are caught first, because casting them would be undefined
// behaviour. A missing or non-numeric operand means mode 0, plain fill.
std::int64_t render_mode_of(const ContentOperation& op) {
  if (op.operands.empty()) return 0;
  if (const std::int64_t* i = op.operands.front().as_int()) return *i;
  if (const double* r = op.operands.front().as_real()) {
    if (std::isnan(*r)) return 0;
    if (*r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (*r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(std::trunc(*r));
  }
  return 0;
}

// `known` tells a family named here from any other name; when it is false, the caller may still
// look the name up in the resources.
ColourSpaceKind kind_of_family(std::string_view name, bool& known) {
  known = true;
  if (name == "DeviceGray" || name == "CalGray" || name == "G") return ColourSpaceKind::Gray;
  if (name == "DeviceRGB" || name == "CalRGB" || name == "RGB") return ColourSpaceKind::Rgb;
  if (name == "DeviceCMYK" || name == "CMYK") return ColourSpaceKind::Cmyk;
  if (name == "Separation" || name == "DeviceN") return ColourSpaceKind::Spot;
  known = false;
  return ColourSpaceKind::Other;
}

}  // namespace

// White text is hidden only while nothing has been painted, whereas transparent text is hidden
// whatever lies beneath.
std::uint8_t text_hidden(const VisibilityState& s, const PaintFlags& flags) {
  const auto stroke_rule = [&]() -> std::uint8_t {
    if (s.stroke_invisible) return 1;
    return s.stroke_white && !flags.painted ? 1 : 0;
  };
  switch (s.render_mode) {
    case 0:
    case 4:
      if (s.fill_invisible) return 1;
      return s.fill_white && !flags.painted ? 1 : 0;
    case 1:
    case 5:
      return stroke_rule();
    case 3:
    case 7:
      // Neither colour nor alpha matters in these modes: the text leaves no mark, and only an
      // image drawn earlier makes it count as visible.
      return flags.image_drawn ? 0 : 1;
    default:
      // Modes 2 and 6 fill and stroke, so a fill that shows is enough; otherwise the stroke
      // decides. Mode numbers outside 0 to 7 take this path too.
      if (!s.fill_invisible && (!s.fill_white || flags.painted)) return 0;
      return stroke_rule();
  }
}

bool is_white(ColourSpaceKind kind, const std::vector<PdfObject>& operands) {
  // Without this, a spot colour with no operands would pass the test below, which holds for an
  // empty list.
  if (operands.empty()) return false;
  std::vector<double> values;
  for (const PdfObject& o : operands) {
    const std::optional<double> v = o.as_number();
    if (!v) return false;
    values.push_back(*v);
  }
  const auto all = [&](auto test) {
    for (const double v : values)
      if (!test(v)) return false;
    return true;
  };
  const auto light = [](double v) { return v >= 0.99; };
  const auto no_ink = [](double v) { return v <= 0.01; };
  switch (kind) {
    case ColourSpaceKind::Gray: return values.size() == 1 && all(light);
    case ColourSpaceKind::Rgb: return values.size() == 3 && all(light);
    case ColourSpaceKind::Cmyk: return values.size() == 4 && all(no_ink);
    case ColourSpaceKind::Spot: return all(no_ink);
    case ColourSpaceKind::Other: return false;
  }
  return false;
}

// Tries the name as a family first, then as a key of the ColorSpace resources, whose entry may be
// a name or an array starting with one. The result Other makes is_white answer false.
ColourSpaceKind colour_space_kind(const std::string* name, const PdfDocument& document, const PdfDict* resources) {
  if (name == nullptr) return ColourSpaceKind::Other;
  bool known = false;
  const ColourSpaceKind direct = kind_of_family(*name, known);
  if (known) return direct;
  const PdfDict* spaces = resources != nullptr ? dict_get_dict(document, *resources, "ColorSpace") : nullptr;
  const PdfObject* entry = spaces != nullptr ? spaces->get(*name) : nullptr;
  const PdfObject* space = entry != nullptr ? resolve_all(document, *entry) : nullptr;
  if (space == nullptr) return ColourSpaceKind::Other;
  if (const std::string* family = space->as_name()) return kind_of_family(*family, known);
  const PdfArray* array = space->as_array();
  if (array == nullptr || array->empty() || array->front().as_name() == nullptr) return ColourSpaceKind::Other;
  const std::string& family = *array->front().as_name();
  const ColourSpaceKind kind = kind_of_family(family, known);
  if (known) return kind;
  if (family == "ICCBased" && array->size() >= 2) {
    if (const std::optional<StreamRef> profile = stream_by_reference(document, (*array)[1])) {
      // An ICC profile is judged by its component count alone: 1, 3 or 4 stand for Gray, RGB or
      // CMYK.
      const PdfObject* n = profile->stream->dict.get("N");
      const std::int64_t* count = n != nullptr ? n->as_int() : nullptr;
      if (count != nullptr && *count == 1) return ColourSpaceKind::Gray;
      if (count != nullptr && *count == 3) return ColourSpaceKind::Rgb;
      if (count != nullptr && *count == 4) return ColourSpaceKind::Cmyk;
    }
  }
  return ColourSpaceKind::Other;
}

Alpha graphics_state_alpha(const PdfDocument& document, const PdfDict& state, std::string_view key) {
  const PdfObject* entry = state.get(key);
  if (entry == nullptr) return Alpha::NotSet;
  const std::optional<double> v = number(document, *entry);
  // NotSet makes the caller keep the alpha set earlier, just as if the key were absent.
  if (!v) return Alpha::NotSet;
  return *v <= 0.01 ? Alpha::Hidden : Alpha::Visible;
}

const PdfObject* resource_entry(const PdfDocument& document, const PdfDict* resources, std::string_view category,
                                const std::string* name) {
  if (resources == nullptr || name == nullptr) return nullptr;
  const PdfDict* entries = dict_get_dict(document, *resources, category);
  return entries != nullptr ? entries->get(*name) : nullptr;
}

// A stream has one mask however often it is drawn, so an operation stays hidden only if each
// recorded analysis found it hidden. Positions beyond the new mask become 0: {1,1,1} merged with
// {1,0} gives {1,0,0}. The stored length never grows, so an empty mask stored first stays empty.
void record_mask(HiddenTextAnalysis& analysis, ObjectId id, const HiddenTextMask& mask) {
  analysis.analysed.push_back(id);
  auto [it, added] = analysis.masks.try_emplace(id, mask);
  if (added) return;
  HiddenTextMask& stored = it->second;
  for (std::size_t i = 0; i < stored.size(); ++i) stored[i] = i < mask.size() ? (stored[i] & mask[i]) : 0;
}

bool page_may_hide_text(const PdfDocument& document, const PdfDict* resources, const std::set<ObjectId>& candidates,
                        std::set<ObjectId>& visited, int depth, PdfDeadline deadline) {
  if (resources == nullptr) return false;
  // An unfinished search cannot rule hidden text out, so it answers true.
  if (depth <= 0 || past(deadline)) return true;
  if (const PdfDict* states = dict_get_dict(document, *resources, "ExtGState")) {
    for (const auto& [key, value] : states->entries()) {
      const PdfObject* state = resolve_all(document, value);
      const PdfDict* dict = state != nullptr ? state->as_dict() : nullptr;
      if (dict == nullptr) continue;
      for (const char* alpha : {"ca", "CA"}) {
        const PdfObject* entry = dict->get(alpha);
        const std::optional<double> v = entry != nullptr ? number(document, *entry) : std::nullopt;
        // The graphics state counts merely by being listed; whether any content selects it is not
        // checked.
        if (v && *v <= 0.01) return true;
      }
    }
  }
  if (const PdfDict* xobjects = dict_get_dict(document, *resources, "XObject")) {
    for (const auto& [key, value] : xobjects->entries()) {
      const std::optional<StreamRef> x = stream_by_reference(document, value);
      // `visited` is shared by the whole recursion, so an XObject reached by several paths is
      // examined once and Forms that refer to each other cannot loop.
      if (!x || !visited.insert(x->id).second) continue;
      if (candidates.contains(x->id)) return true;
      if (const PdfDict* own = dict_get_dict(document, x->stream->dict, "Resources"))
        if (page_may_hide_text(document, own, candidates, visited, depth - 1, deadline)) return true;
    }
  }
  return false;
}

// `state` and `flags` are changed in place, so a caller can carry them from one content stream
// into the next.
void analyse_visibility(HiddenTextAnalysis& analysis, ObjectId id, const PdfDict* resources, VisibilityState& state,
                        PaintFlags& flags, int depth) {
  // The key holds the state and flags on entry, so a repeated draw under equal conditions is not
  // replayed, and a Form drawing itself ends here. What it painted is not looked up; paint is
  // assumed.
  if (!analysis.memo.emplace(state, id, flags).second) {
    flags.painted = true;
    return;
  }
  if (depth <= 0 || past(analysis.deadline)) {
    flags.painted = true;
    // Merging an empty mask sets every byte already stored for this stream to 0, which makes its
    // text visible again.
    record_mask(analysis, id, {});
    return;
  }
  const PdfDocument& document = *analysis.document;
  const PdfObject* object = document.find(id);
  if (object == nullptr || object->as_stream() == nullptr) return;
  const PdfStream& stream = *object->as_stream();
  if (analysis.content_stats != nullptr) {
    auto stats = analysis.content_stats->find(id);
    if (stats != analysis.content_stats->end() && stats->second.weight > kMaxAnalysedWeight) {
      flags.painted = true;
      return;
    }
  }
  std::optional<std::vector<ContentOperation>> operations;
  // Mask bytes are matched to operations by position, so a stream already rewritten with markers
  // is read from its saved earlier content.
  if (analysis.applied_masks != nullptr && analysis.applied_masks->contains(id)) {
    operations = parse_content(analysis.applied_masks->at(id).unmasked);
  } else {
    const DecodedContent decoded = decode_stream_limited(stream, kContentDecodeLimit);
    if (decoded.kind == DecodedContent::Kind::Refused) {
      flags.painted = true;
      return;
    }
    operations = parse_content(decoded.content());
  }
  if (!operations) {
    flags.painted = true;
    return;
  }
  // A Form without Resources of its own uses those of the stream that draws it.
  if (const PdfDict* own = dict_get_dict(document, stream.dict, "Resources")) resources = own;

  std::vector<VisibilityState> saved;
  HiddenTextMask mask;
  for (const ContentOperation& op : *operations) {
    const std::string& o = op.op;
    if (o == "q") {
      saved.push_back(state);
    } else if (o == "Q") {
      // `saved` belongs to this stream, so a surplus Q is ignored and cannot restore a state of
      // the caller.
      if (!saved.empty()) {
        state = saved.back();
        saved.pop_back();
      }
    } else if (o == "Tr") {
      state.render_mode = render_mode_of(op);
    } else if (o == "g" || o == "rg" || o == "k") {
      // These operators select the space as well as the colour, so a later sc is judged in that
      // space.
      state.fill_space = o == "g" ? ColourSpaceKind::Gray : o == "rg" ? ColourSpaceKind::Rgb : ColourSpaceKind::Cmyk;
      state.fill_white = is_white(state.fill_space, op.operands);
    } else if (o == "G" || o == "RG" || o == "K") {
      state.stroke_space = o == "G" ? ColourSpaceKind::Gray : o == "RG" ? ColourSpaceKind::Rgb : ColourSpaceKind::Cmyk;
      state.stroke_white = is_white(state.stroke_space, op.operands);
    } else if (o == "cs") {
      state.fill_space = colour_space_kind(name_operand(op), document, resources);
      // Selecting a space resets the colour to its initial value, which is black in the device
      // spaces, so earlier white must not linger.
      state.fill_white = false;
    } else if (o == "CS") {
      state.stroke_space = colour_space_kind(name_operand(op), document, resources);
      state.stroke_white = false;
    } else if (o == "sc" || o == "scn") {
      state.fill_white = is_white(state.fill_space, op.operands);
    } else if (o == "SC" || o == "SCN") {
      state.stroke_white = is_white(state.stroke_space, op.operands);
    } else if (o == "gs") {
      const PdfObject* entry = resource_entry(document, resources, "ExtGState", name_operand(op));
      const PdfObject* target = entry != nullptr ? document.resolve(*entry) : nullptr;
      const PdfDict* g = target != nullptr ? target->as_dict() : nullptr;
      if (g != nullptr) {
        if (const Alpha a = graphics_state_alpha(document, *g, "ca"); a != Alpha::NotSet)
          state.fill_invisible = a == Alpha::Hidden;
        if (const Alpha a = graphics_state_alpha(document, *g, "CA"); a != Alpha::NotSet)
          state.stroke_invisible = a == Alpha::Hidden;
      }
    } else if (o == "f" || o == "F" || o == "f*") {
      // White or transparent fills do not count as paint, so a white background rectangle leaves
      // white text on it hidden.
      flags.painted |= !state.fill_white && !state.fill_invisible;
    } else if (o == "S" || o == "s") {
      flags.painted |= !state.stroke_white && !state.stroke_invisible;
    } else if (o == "B" || o == "b" || o == "B*" || o == "b*") {
      if (state.fill_invisible || state.fill_white)
        flags.painted |= !state.stroke_white && !state.stroke_invisible;
      else
        flags.painted = true;
    } else if (o == "sh") {
      // The colours of a shading are not examined; it always counts as paint.
      flags.painted = true;
    } else if (o == "BI") {
      flags.painted = true;
      flags.image_drawn = true;
    } else if (o == "Do") {
      const PdfObject* entry = resource_entry(document, resources, "XObject", name_operand(op));
      const std::optional<StreamRef> x = entry != nullptr ? stream_by_reference(document, *entry) : std::nullopt;
      if (!x) {
        flags.painted = true;
      } else if (stream_has_name(*x->stream, "Subtype", "Form")) {
        // The Form works on a copy because its state changes end with it, while `flags` is shared
        // because its paint stays on the page.
        VisibilityState copy = state;
        analyse_visibility(analysis, x->id, resources, copy, flags, depth - 1);
      } else {
        flags.painted = true;
        flags.image_drawn = true;
      }
    } else if (o == "Tj" || o == "TJ" || o == "'" || o == "\"") {
      mask.push_back(text_hidden(state, flags));
    }
  }
  // Forms drawn on the way have recorded their masks by now, so they precede this stream in
  // `analysed`.
  record_mask(analysis, id, mask);
}

}  // namespace quendral::pdf
