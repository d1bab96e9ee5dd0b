/*
 * Tests how a mail becomes text, from its header fields to its decoded bodies. Header text goes
 * through split_mail_header and parse_mail_part_headers, whole messages through mail_message_text,
 * which picks and joins the readable parts within a budget. The steps applied to a single body,
 * which are transfer encoding, charset and HTML to plain text, are tested on their own at the end.
 * Those last tests do not ask for the mail module; the ones before them are skipped when it was
 * not built.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/base/utf8.h"
#include "core/extract/html_plain_text.h"
#include "core/extract/mail_charset.h"
#include "core/extract/mail_message.h"
#include "core/extract/mail_part.h"

namespace quendral {
namespace {

// A skip in SetUp keeps the test body from running, so no test here has to ask for the module
// itself.
class MailText : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!mail_module_available()) GTEST_SKIP() << "the mail module was not built";
  }
};

MailPart headers(std::string_view kept) { return parse_mail_part_headers(kept); }

// Each word is followed by a space, so the size is n times the word's length plus one: words(100,
// "plain") is 600 bytes.
std::string words(int n, std::string_view word) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += word;
    out += ' ';
  }
  return out;
}

TEST_F(MailText, EncodedWordsJoinedAndStrayOpeningsKept) {
  // The first case splits the two bytes of one letter, C3 and A9, between two encoded words, so
  // words of one charset must be joined as bytes before they are decoded. In the last case the
  // opening never closes and stays as text, with a space put after the "=".
  struct Case {
    std::string_view subject, expected;
  } cases[] = {
      {"=?utf-8?Q?Caf=C3?= =?utf-8?Q?=A9?=", "Caf\xC3\xA9"},
      {"=?utf-8?B?QUJD?= =?UTF-8?b?REVG?=", "ABCDEF"},
      {"=?iso-8859-1?Q?caf=E9?= =?utf-8?Q?=C3=A9t=C3=A9?=", "caf\xC3\xA9\xC3\xA9t\xC3\xA9"},
      {"Price =?10", "Price = ?10"},
  };
  for (const Case& c : cases) EXPECT_EQ(headers("Subject: " + std::string(c.subject) + "\n").subject, c.expected) << c.subject;
}

// Charsets whose code units may lie past Unicode's end (UCS-4) decode to
// valid UTF-8 in every field the headers give, and in the mail's text.
TEST_F(MailText, EncodedWordsOfAnyCharsetGiveValidText) {
  // Read as UCS-4, the four bytes of "Caf=C3" are the single unit 0x436166C3, far past 0x10FFFF.
  // The base64 word in To decodes to four FF bytes and stands where a group's name goes.
  const std::string header = "Subject: =?ucs-4?Q?Caf=C3?= =?utf-8?Q?=A9?=\n"
                             "From: =?ucs-4?Q?=FF=FF=FF=FF?= <a@b.c>\n"
                             "To: =?UCS-4?B?/////w==?=: c@d.e;\n";
  const MailPart part = headers(header);
  for (const std::string* field : {&part.subject, &part.from, &part.to, &part.header_text})
    EXPECT_TRUE(is_valid_utf8(*field)) << *field;
  EXPECT_TRUE(is_valid_utf8(mail_message_text(header + "\nbody\n", 0, 1000)));
}

TEST_F(MailText, HeaderFieldsAndBudgets) {
  // The weekday is wrong on purpose: 5 January 2024 was a Friday, and header_text below shows
  // "Fri", so the date is written anew from its parsed value rather than copied.
  const MailPart part = headers(
      "Subject: first\nFrom: \"Ann Lee\" <ann@example.org>\nTo: team: bob@example.org, Cy <cy@example.org>;\n"
      "Date: Mon, 5 Jan 2024 09:03:07 +0100\n"
      "Content-Type: Text/HTML; charset=\"ISO-8859-1\"; name*=utf-8''r%C3%A9sum%C3%A9.html\n"
      "Content-Transfer-Encoding:  Quoted-Printable \n");
  EXPECT_EQ(part.subject, "first");
  EXPECT_EQ(part.from, "Ann Lee <ann@example.org>");
  EXPECT_EQ(part.to, "team: bob@example.org, Cy <cy@example.org>");
  EXPECT_EQ(part.header_text,
            "first\nAnn Lee <ann@example.org>\nteam: bob@example.org, Cy <cy@example.org>\n"
            "Fri, 5 Jan 2024 09:03:07 +0100");
  // 09:03:07 at +0100 is 08:03:07 UTC, and this is that moment in seconds since 1970.
  EXPECT_EQ(part.date, 1704441787);
  EXPECT_EQ(part.content_type, "text/html");
  EXPECT_EQ(part.charset, "ISO-8859-1");
  EXPECT_EQ(part.filename, "r\xC3\xA9sum\xC3\xA9.html");
  EXPECT_EQ(part.transfer_encoding, "quoted-printable");
  EXPECT_EQ(headers("Date: Fri, 5 Jan 1899 09:03:07 +0000\n").date, 0);

  const std::string repeated =
      "Subject: one\nSubject: two\nX-Long: " + std::string(100, 'x') + "\nnot a header\nSubject: three\n";
  // The first Subject wins, X-Long is not kept, and a line that is no header field starts the body
  // even without a blank line before it. The third Subject is therefore body text.
  const MailHeaderSplit two = split_mail_header(repeated);
  EXPECT_EQ(two.kept, "Subject: one\n");
  EXPECT_EQ(two.body, "not a header\nSubject: three\n");
  const std::string long_header = "Subject: " + std::string(20000, 's') + "\n\nbody";
  const MailHeaderSplit long_subject = split_mail_header(long_header);
  // Cutting the long line does not move the body, which still begins after the blank line.
  EXPECT_EQ(long_subject.kept.size(), MAIL_HEADER_BUDGET + 1);
  EXPECT_EQ(long_subject.body, "body");
}

TEST_F(MailText, AlternativesChooseTheRicherPart) {
  // The HTML part comes last in both messages, so its place cannot explain the different choices
  // below; only the amount of text differs.
  auto message = [](const std::string& plain, const std::string& html) {
    return "Subject: s\nContent-Type: multipart/alternative; boundary=\"b\"\n\n--b\nContent-Type: text/plain\n\n" +
           plain + "\n--b\nContent-Type: text/html\n\n<p>" + html + "</p>\n--b--\n";
  };
  // Here both parts hold 600 bytes of words and the HTML wins. In the thin message it has 40 * 5 =
  // 200 against 600, and the plain part wins.
  const std::string rich = mail_message_text(message(words(100, "plain"), words(120, "html")), 0, MAIL_MESSAGE_BUDGET);
  EXPECT_NE(rich.find("html"), std::string::npos);
  EXPECT_EQ(rich.find("plain"), std::string::npos);
  const std::string thin = mail_message_text(message(words(100, "plain"), words(40, "html")), 0, MAIL_MESSAGE_BUDGET);
  EXPECT_NE(thin.find("plain"), std::string::npos);
  EXPECT_EQ(thin.find("html"), std::string::npos);
}

TEST_F(MailText, AttachmentsAttachedMessagesAndSkippedTypes) {
  // An attachment gives its file name but not its content, even when it is plain text like
  // notes.txt. The calendar part is left out, and the attached message gives its own subject and
  // body.
  const std::string message =
      "From sender Mon Jan  1 00:00:00 2024\nSubject: report\nContent-Type: multipart/mixed; boundary=X\n\n"
      "--X\nContent-Type: text/plain\n\nsee attached\n"
      "--X\nContent-Type: application/pdf; name=a.pdf\nContent-Disposition: attachment; filename=\"report.pdf\"\n"
      "Content-Transfer-Encoding: base64\n\nJVBERi0=\n"
      "--X\nContent-Type: text/plain\nContent-Disposition: attachment; filename=notes.txt\n\nhidden words\n"
      "--X\nContent-Type: text/calendar\n\nBEGIN:VCALENDAR\n"
      "--X\nContent-Type: message/rfc822\n\nSubject: inner\n\ninner body\n"
      "--X--\n";
  const std::string text = mail_message_text(message, 0, MAIL_MESSAGE_BUDGET);
  EXPECT_TRUE(text.starts_with("report\n")) << text;
  for (std::string_view want : {"see attached", "report.pdf", "notes.txt", "inner\n", "inner body"})
    EXPECT_NE(text.find(want), std::string::npos) << want << " in " << text;
  for (std::string_view unwanted : {"hidden words", "VCALENDAR", "From sender"})
    EXPECT_EQ(text.find(unwanted), std::string::npos) << unwanted;
  // The first line is no header field, so this is not taken as a mail and gives no text.
  EXPECT_EQ(mail_message_text("just some text\nwithout headers\n", 0, MAIL_MESSAGE_BUDGET), "");
}

TEST_F(MailText, NestingStopsAtTheLimit) {
  // Built from the inside out: each round wraps the body so far in one more multipart with a
  // boundary of its own. Only the innermost round adds a text/plain header, because the other
  // bodies already begin with their Content-Type line.
  std::string body = "deepest words\n";
  for (int level = 17; level >= 1; --level) {
    const std::string b = "b" + std::to_string(level);
    body = "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n" +
           (level == 17 ? "Content-Type: text/plain\n\n" : "") + body + "--" + b + "--\n";
  }
  // The outermost Content-Type line lands right below Subject, so level 1 is the mail itself and
  // not a part of it.
  const std::string text = mail_message_text("Subject: deep\n" + body, 0, MAIL_MESSAGE_BUDGET);
  EXPECT_EQ(text.find("deepest"), std::string::npos);
  // Sixteen levels are still read.
  std::string sixteen = "Content-Type: text/plain\n\nreachable words\n";
  for (int level = 16; level >= 1; --level) {
    const std::string b = "c" + std::to_string(level);
    sixteen = "Content-Type: multipart/mixed; boundary=" + b + "\n\n--" + b + "\n" + sixteen + "--" + b + "--\n";
  }
  EXPECT_NE(mail_message_text("Subject: deep\n" + sixteen, 0, MAIL_MESSAGE_BUDGET).find("reachable"), std::string::npos);
}

TEST_F(MailText, BudgetCutsEachTextPart) {
  const std::string big(1 << 20, 'w');
  const std::string text = mail_message_text("Subject: s\n\n" + big, 0, MAILBOX_MESSAGE_BUDGET);
  // The budget counts the body alone: the subject line and the closing line breaks come on top of
  // it.
  EXPECT_EQ(text, "s\n" + std::string(MAILBOX_MESSAGE_BUDGET, 'w') + "\n\n\n");
}

TEST(MailBodies, TransferEncodings) {
  // Line breaks inside base64 are skipped, but any other foreign character empties the whole
  // result. A last group without its padding is dropped: "SGVs" gives "Hel" and the "bA" after it
  // nothing.
  EXPECT_EQ(decode_transfer_encoding("base64", "SGVs\r\nbG8="), "Hello");
  EXPECT_EQ(decode_transfer_encoding("base64", "SGVs!bG8="), "");
  EXPECT_EQ(decode_transfer_encoding("base64", "SGVs\n--boundary"), "");
  EXPECT_EQ(decode_transfer_encoding("base64", "SGVsbA"), "Hel");
  // "=" at a line's end joins the lines, and the unfinished "=4" stays as it is.
  EXPECT_EQ(decode_transfer_encoding("quoted-printable", "caf=C3=A9 =\r\nend=4"), "caf\xC3\xA9 end=4");
  EXPECT_EQ(decode_transfer_encoding("7bit", "as =41 is"), "as =41 is");
}

TEST(MailBodies, CharsetsLineByLine) {
  // The first line is valid UTF-8 and is read so despite its label; the second is not, so the
  // label applies. One decision for the whole text would spoil one of them.
  EXPECT_EQ(decode_mail_charset("caf\xC3\xA9\ncaf\xE9\n", std::string("iso-8859-1")), "caf\xC3\xA9\ncaf\xC3\xA9\n");
  EXPECT_EQ(decode_mail_charset(std::string("h\0i\0", 4), std::string("utf-16")), "hi");
  EXPECT_EQ(decode_mail_charset("caf\xE9 ok", std::string("x-unknown-charset")), "caf\xC3\xA9 ok");
  // A sequence cut at the line's end reads as UTF-8 whatever the label.
  EXPECT_EQ(decode_mail_charset("caf\xE9", std::nullopt), "caf\xEF\xBF\xBD");
  EXPECT_EQ(decode_mail_charset("\xE9", std::string("utf-8")), "\xEF\xBF\xBD");
  // The first E9 is followed by "t", which cannot continue a UTF-8 sequence, so the line is not
  // UTF-8 and the last E9 is a letter too.
  EXPECT_EQ(decode_mail_charset("\xE9t\xE9", std::nullopt), "\xC3\xA9t\xC3\xA9");
  // A UTF-7 run left open before a full stop still decodes.
  EXPECT_EQ(decode_mail_charset("Hi +AOk.", std::string("utf-7")), "Hi \xC3\xA9.");
}

TEST(MailBodies, HtmlBodiesToPlainText) {
  // The rules differ from html_to_text: a script leaves no line break, white space is kept, and an
  // entity needs its semicolon. "scripts" is not "script", so its content stays. A surrogate such
  // as D800 is no character and becomes U+FFFD.
  struct Case {
    std::string_view html, text;
  } cases[] = {
      {"a<b>b</b>c", "abc"},
      {"one<p>two</p>three", "one\ntwo\nthree"},
      {"x<SCRIPT>if (a<b) {}</script>y", "xy"},
      {"x<scripts>y", "x\ny"},
      {"x<style>p{}", "x"},
      {"<a title=\"a>b\">link</a>", "link"},
      {"a < b &amp c", "a < b &amp c"},
      {"&amp; &AMP; &Amp; &#65; &#x41; &#xD800;", "& & &Amp; A A \xEF\xBF\xBD"},
      {"  two\n\n  lines", "  two\n\n  lines"},
      {"a<!---->b<!-- <p> -->c", "abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_to_plain_text(c.html), c.text) << c.html;
}

}  // namespace
}  // namespace quendral
