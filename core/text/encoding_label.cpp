/*
 * Resolves an encoding label to a name, a decoder kind and, where ICU decodes, the name of its
 * converter. Many labels share one Encoding constant, so the table of labels is where aliases are
 * settled. A lookup trims and lowers the label, then searches the sorted table by halves; it needs
 * no set-up and changes no shared state, as the table is built at compile time. The accessors at
 * the end hand out the same constants the rows use, so their results agree with those of a lookup.
 */
#include "core/text/encoding_label.h"

#include "core/base/ascii_case.h"

#include <algorithm>
#include <string>


namespace quendral {
namespace {

// One label and its meaning. The label has to be in lower case, because a lookup lowers the
// caller's text but not the row's: a row with a capital letter would not be found.
struct LabelRow {
  std::string_view label;
  Encoding encoding;
};

// This constant and the five after it are told apart by their kind alone; icu_name is null in them
// and has a meaning only for EncodingKind::Icu.
constexpr Encoding kUtf8{"UTF-8", EncodingKind::Utf8, nullptr};
// Labels that leave the byte order open, such as "utf-16", "unicode" and "ucs-2", lead here;
// big-endian is reached only by "utf-16be" and "unicodefffe".
constexpr Encoding kUtf16Le{"UTF-16LE", EncodingKind::Utf16Le, nullptr};
constexpr Encoding kUtf16Be{"UTF-16BE", EncodingKind::Utf16Be, nullptr};
// Serves "iso-8859-1" and "ascii" too, so there is no constant for either. The difference shows in
// the bytes 0x80 to 0x9F: 0x80 is the euro sign here and a control character in ISO-8859-1.
constexpr Encoding k1252{"windows-1252", EncodingKind::Windows1252, nullptr};
// Besides the ISO-2022 labels, "hz-gb-2312" and "replacement" itself lead here.
constexpr Encoding kReplacement{"replacement", EncodingKind::Replacement, nullptr};
constexpr Encoding kUserDefined{"x-user-defined", EncodingKind::UserDefined, nullptr};

// Pairs the name reported to callers with the one that selects ICU's converter. Encoding stores a
// view and a pointer, not copies, so both arguments must live as long as the program, as string
// literals do.
constexpr Encoding icu(std::string_view name, const char* icu_name) { return {name, EncodingKind::Icu, icu_name}; }

constexpr Encoding kIbm866 = icu("IBM866", "ibm-866");
constexpr Encoding k8859_2 = icu("ISO-8859-2", "ISO-8859-2");
constexpr Encoding k8859_3 = icu("ISO-8859-3", "ISO-8859-3");
constexpr Encoding k8859_4 = icu("ISO-8859-4", "ISO-8859-4");
constexpr Encoding k8859_5 = icu("ISO-8859-5", "ISO-8859-5");
// The labels ending in "-e" and "-i" both map here, unlike those of ISO-8859-8, where "-i" has a
// constant of its own.
constexpr Encoding k8859_6 = icu("ISO-8859-6", "ISO-8859-6");
constexpr Encoding k8859_7 = icu("ISO-8859-7", "ISO-8859-7");
constexpr Encoding k8859_8 = icu("ISO-8859-8", "ISO-8859-8");
// Uses the same converter as ISO-8859-8, so the bytes decode alike; only the name lets a caller
// tell text in logical order ("logical") from text in visual order ("visual").
constexpr Encoding k8859_8i = icu("ISO-8859-8-I", "ISO-8859-8");
constexpr Encoding k8859_10 = icu("ISO-8859-10", "ISO-8859-10");
constexpr Encoding k8859_13 = icu("ISO-8859-13", "ISO-8859-13");
constexpr Encoding k8859_14 = icu("ISO-8859-14", "ISO-8859-14");
constexpr Encoding k8859_15 = icu("ISO-8859-15", "ISO-8859-15");
constexpr Encoding k8859_16 = icu("ISO-8859-16", "ISO-8859-16");
constexpr Encoding kKoi8R = icu("KOI8-R", "KOI8-R");
constexpr Encoding kKoi8U = icu("KOI8-U", "KOI8-U");
constexpr Encoding kMacintosh = icu("macintosh", "macintosh");
// Also stands for "iso-8859-11" and "tis-620", which have no constant of their own.
constexpr Encoding kWin874 = icu("windows-874", "windows-874");
constexpr Encoding kWin1250 = icu("windows-1250", "windows-1250");
constexpr Encoding kWin1251 = icu("windows-1251", "windows-1251");
constexpr Encoding kWin1253 = icu("windows-1253", "windows-1253");
// Also stands for "iso-8859-9", "latin5" and "l5"; the 5 counts Latin alphabets, not ISO-8859
// parts, so "latin5" and "iso-8859-5" (Cyrillic) are different encodings.
constexpr Encoding kWin1254 = icu("windows-1254", "windows-1254");
constexpr Encoding kWin1255 = icu("windows-1255", "windows-1255");
constexpr Encoding kWin1256 = icu("windows-1256", "windows-1256");
constexpr Encoding kWin1257 = icu("windows-1257", "windows-1257");
constexpr Encoding kWin1258 = icu("windows-1258", "windows-1258");
constexpr Encoding kMacCyrillic = icu("x-mac-cyrillic", "x-mac-cyrillic");
// The labels "gb2312" and "chinese" lead here as well, but "gb18030" has its own constant below.
constexpr Encoding kGbk = icu("GBK", "windows-936");
constexpr Encoding kGb18030 = icu("gb18030", "gb18030");
constexpr Encoding kBig5 = icu("Big5", "windows-950");
constexpr Encoding kEucJp = icu("EUC-JP", "EUC-JP");
// An ICU converter name with options: the locale picks the Japanese member of the ISO-2022 family
// and the version its variant. It must reach ICU whole, commas included.
constexpr Encoding kIso2022Jp = icu("ISO-2022-JP", "ISO_2022,locale=ja,version=0");
constexpr Encoding kShiftJis = icu("Shift_JIS", "windows-31j");
// Windows code page 949 extends EUC-KR with further Hangul syllables, so plain EUC-KR text decodes
// by it too.
constexpr Encoding kEucKr = icu("EUC-KR", "windows-949");

// Sorted by label (checked by the tests through lookups of every row).
constexpr LabelRow kLabels[] = {
    {"866", kIbm866},
    {"ansi_x3.4-1968", k1252},
    {"arabic", k8859_6},
    {"ascii", k1252},
    {"asmo-708", k8859_6},
    {"big5", kBig5},
    {"big5-hkscs", kBig5},
    {"chinese", kGbk},
    {"cn-big5", kBig5},
    {"cp1250", kWin1250},
    {"cp1251", kWin1251},
    {"cp1252", k1252},
    {"cp1253", kWin1253},
    {"cp1254", kWin1254},
    {"cp1255", kWin1255},
    {"cp1256", kWin1256},
    {"cp1257", kWin1257},
    {"cp1258", kWin1258},
    {"cp819", k1252},
    {"cp866", kIbm866},
    {"csbig5", kBig5},
    {"cseuckr", kEucKr},
    {"cseucpkdfmtjapanese", kEucJp},
    {"csgb2312", kGbk},
    {"csibm866", kIbm866},
    {"csiso2022jp", kIso2022Jp},
    {"csiso2022kr", kReplacement},
    {"csiso58gb231280", kGbk},
    {"csiso88596e", k8859_6},
    {"csiso88596i", k8859_6},
    {"csiso88598e", k8859_8},
    {"csiso88598i", k8859_8i},
    {"csisolatin1", k1252},
    {"csisolatin2", k8859_2},
    {"csisolatin3", k8859_3},
    {"csisolatin4", k8859_4},
    {"csisolatin5", kWin1254},
    {"csisolatin6", k8859_10},
    {"csisolatin9", k8859_15},
    {"csisolatinarabic", k8859_6},
    {"csisolatincyrillic", k8859_5},
    {"csisolatingreek", k8859_7},
    {"csisolatinhebrew", k8859_8},
    {"cskoi8r", kKoi8R},
    {"csksc56011987", kEucKr},
    {"csmacintosh", kMacintosh},
    {"csshiftjis", kShiftJis},
    {"csunicode", kUtf16Le},
    {"cyrillic", k8859_5},
    {"dos-874", kWin874},
    {"ecma-114", k8859_6},
    {"ecma-118", k8859_7},
    {"elot_928", k8859_7},
    {"euc-jp", kEucJp},
    {"euc-kr", kEucKr},
    {"gb18030", kGb18030},
    {"gb2312", kGbk},
    {"gb_2312", kGbk},
    {"gb_2312-80", kGbk},
    {"gbk", kGbk},
    {"greek", k8859_7},
    {"greek8", k8859_7},
    {"hebrew", k8859_8},
    {"hz-gb-2312", kReplacement},
    {"ibm819", k1252},
    {"ibm866", kIbm866},
    {"iso-10646-ucs-2", kUtf16Le},
    {"iso-2022-cn", kReplacement},
    {"iso-2022-cn-ext", kReplacement},
    {"iso-2022-jp", kIso2022Jp},
    {"iso-2022-kr", kReplacement},
    {"iso-8859-1", k1252},
    {"iso-8859-10", k8859_10},
    {"iso-8859-11", kWin874},
    {"iso-8859-13", k8859_13},
    {"iso-8859-14", k8859_14},
    {"iso-8859-15", k8859_15},
    {"iso-8859-16", k8859_16},
    {"iso-8859-2", k8859_2},
    {"iso-8859-3", k8859_3},
    {"iso-8859-4", k8859_4},
    {"iso-8859-5", k8859_5},
    {"iso-8859-6", k8859_6},
    {"iso-8859-6-e", k8859_6},
    {"iso-8859-6-i", k8859_6},
    {"iso-8859-7", k8859_7},
    {"iso-8859-8", k8859_8},
    {"iso-8859-8-e", k8859_8},
    {"iso-8859-8-i", k8859_8i},
    {"iso-8859-9", kWin1254},
    {"iso-ir-100", k1252},
    {"iso-ir-101", k8859_2},
    {"iso-ir-109", k8859_3},
    {"iso-ir-110", k8859_4},
    {"iso-ir-126", k8859_7},
    {"iso-ir-127", k8859_6},
    {"iso-ir-138", k8859_8},
    {"iso-ir-144", k8859_5},
    {"iso-ir-148", kWin1254},
    {"iso-ir-149", kEucKr},
    {"iso-ir-157", k8859_10},
    {"iso-ir-58", kGbk},
    {"iso8859-1", k1252},
    {"iso8859-10", k8859_10},
    {"iso8859-11", kWin874},
    {"iso8859-13", k8859_13},
    {"iso8859-14", k8859_14},
    {"iso8859-15", k8859_15},
    {"iso8859-2", k8859_2},
    {"iso8859-3", k8859_3},
    {"iso8859-4", k8859_4},
    {"iso8859-5", k8859_5},
    {"iso8859-6", k8859_6},
    {"iso8859-7", k8859_7},
    {"iso8859-8", k8859_8},
    {"iso8859-9", kWin1254},
    {"iso88591", k1252},
    {"iso885910", k8859_10},
    {"iso885911", kWin874},
    {"iso885913", k8859_13},
    {"iso885914", k8859_14},
    {"iso885915", k8859_15},
    {"iso88592", k8859_2},
    {"iso88593", k8859_3},
    {"iso88594", k8859_4},
    {"iso88595", k8859_5},
    {"iso88596", k8859_6},
    {"iso88597", k8859_7},
    {"iso88598", k8859_8},
    {"iso88599", kWin1254},
    {"iso_8859-1", k1252},
    {"iso_8859-15", k8859_15},
    {"iso_8859-1:1987", k1252},
    {"iso_8859-2", k8859_2},
    {"iso_8859-2:1987", k8859_2},
    {"iso_8859-3", k8859_3},
    {"iso_8859-3:1988", k8859_3},
    {"iso_8859-4", k8859_4},
    {"iso_8859-4:1988", k8859_4},
    {"iso_8859-5", k8859_5},
    {"iso_8859-5:1988", k8859_5},
    {"iso_8859-6", k8859_6},
    {"iso_8859-6:1987", k8859_6},
    {"iso_8859-7", k8859_7},
    {"iso_8859-7:1987", k8859_7},
    {"iso_8859-8", k8859_8},
    {"iso_8859-8:1988", k8859_8},
    {"iso_8859-9", kWin1254},
    {"iso_8859-9:1989", kWin1254},
    {"koi", kKoi8R},
    {"koi8", kKoi8R},
    {"koi8-r", kKoi8R},
    {"koi8-ru", kKoi8U},
    {"koi8-u", kKoi8U},
    {"koi8_r", kKoi8R},
    {"korean", kEucKr},
    {"ks_c_5601-1987", kEucKr},
    {"ks_c_5601-1989", kEucKr},
    {"ksc5601", kEucKr},
    {"ksc_5601", kEucKr},
    {"l1", k1252},
    {"l2", k8859_2},
    {"l3", k8859_3},
    {"l4", k8859_4},
    {"l5", kWin1254},
    {"l6", k8859_10},
    {"l9", k8859_15},
    {"latin1", k1252},
    {"latin2", k8859_2},
    {"latin3", k8859_3},
    {"latin4", k8859_4},
    {"latin5", kWin1254},
    {"latin6", k8859_10},
    {"logical", k8859_8i},
    {"mac", kMacintosh},
    {"macintosh", kMacintosh},
    {"ms932", kShiftJis},
    {"ms_kanji", kShiftJis},
    {"replacement", kReplacement},
    {"shift-jis", kShiftJis},
    {"shift_jis", kShiftJis},
    {"sjis", kShiftJis},
    {"sun_eu_greek", k8859_7},
    {"tis-620", kWin874},
    {"ucs-2", kUtf16Le},
    {"unicode", kUtf16Le},
    {"unicode-1-1-utf-8", kUtf8},
    {"unicode11utf8", kUtf8},
    {"unicode20utf8", kUtf8},
    {"unicodefeff", kUtf16Le},
    {"unicodefffe", kUtf16Be},
    {"us-ascii", k1252},
    {"utf-16", kUtf16Le},
    {"utf-16be", kUtf16Be},
    {"utf-16le", kUtf16Le},
    {"utf-8", kUtf8},
    {"utf8", kUtf8},
    {"visual", k8859_8},
    {"windows-1250", kWin1250},
    {"windows-1251", kWin1251},
    {"windows-1252", k1252},
    {"windows-1253", kWin1253},
    {"windows-1254", kWin1254},
    {"windows-1255", kWin1255},
    {"windows-1256", kWin1256},
    {"windows-1257", kWin1257},
    {"windows-1258", kWin1258},
    {"windows-31j", kShiftJis},
    {"windows-874", kWin874},
    {"windows-949", kEucKr},
    {"x-cp1250", kWin1250},
    {"x-cp1251", kWin1251},
    {"x-cp1252", k1252},
    {"x-cp1253", kWin1253},
    {"x-cp1254", kWin1254},
    {"x-cp1255", kWin1255},
    {"x-cp1256", kWin1256},
    {"x-cp1257", kWin1257},
    {"x-cp1258", kWin1258},
    {"x-euc-jp", kEucJp},
    {"x-gbk", kGbk},
    {"x-mac-cyrillic", kMacCyrillic},
    {"x-mac-roman", kMacintosh},
    {"x-mac-ukrainian", kMacCyrillic},
    {"x-sjis", kShiftJis},
    {"x-unicode20utf8", kUtf8},
    {"x-user-defined", kUserDefined},
    {"x-x-big5", kBig5},
};

// A fixed set that does not depend on the locale; unlike std::isspace it leaves out the vertical
// tab, so a label with one at its end is not found.
bool is_label_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

}  // namespace

// Follows " Latin1\n" to windows-1252: trimming leaves "Latin1", lowering gives "latin1", and the
// search lands on that row. White space inside a label stays and makes the lookup fail.
std::optional<Encoding> encoding_for_label(std::string_view label) {
  while (!label.empty() && is_label_space(label.front())) label.remove_prefix(1);
  while (!label.empty() && is_label_space(label.back())) label.remove_suffix(1);
  // Measured after trimming, so padding does not count. The longest label in the table,
  // "cseucpkdfmtjapanese", has 19 characters; the limit of 32 spares copying and searching for
  // text that cannot match, and has to grow if a longer label is ever added.
  if (label.empty() || label.size() > 32) return std::nullopt;
  std::string lower(label);
  lower_ascii_in_place(lower);
  // Finds the first row not below the label, which is right only while the rows stay in byte
  // order: "-" before digits, digits before ":", then "_", then letters. Thus "iso_8859-15" stands
  // before "iso_8859-1:1987".
  const auto* it = std::lower_bound(std::begin(kLabels), std::end(kLabels), lower,
                                    [](const LabelRow& r, const std::string& l) { return r.label < l; });
  // The row found may be only the next one up: "latin7" lands on "logical", and a label beyond the
  // last row lands on the end, which must be ruled out before the row is read.
  if (it == std::end(kLabels) || it->label != lower) return std::nullopt;
  return it->encoding;
}

// These return copies, which stay cheap and valid because their text is in string literals.
Encoding utf8_encoding() { return kUtf8; }
Encoding windows1252_encoding() { return k1252; }
Encoding utf16le_encoding() { return kUtf16Le; }
Encoding utf16be_encoding() { return kUtf16Be; }

}  // namespace quendral
