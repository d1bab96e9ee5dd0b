/*
 * Checks text extraction from PDF files and from bytes in memory: where the signature may stand,
 * the size limit, the worker thread and how failures come back. The fixture writes documents to
 * numbered files in a directory named after the process id and removes it after the test. Text
 * arrives in pieces through a callback, whose result says whether to go on.
 */
#include "core/pdf/extract_pdf_text.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <filesystem>

#include "tests/pdf/text_fixture.h"
#include "tests/support/file_io.h"

namespace quendral::pdf {
namespace {

namespace fs = std::filesystem;

class ExtractPdfTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("quendral-extract-pdf-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // With an error_code a failed removal is ignored; the other overload would throw and fail the
    // test.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  fs::path write(const std::string& bytes) {
    const fs::path p = dir_ / ("file" + std::to_string(++count_) + ".pdf");
    testing::write_file(p, bytes);
    return p;
  }
  static bool extract(const fs::path& p, std::uint64_t limit, std::string* text = nullptr) {
    return extract_pdf_text(p, limit, [&](std::string_view piece) {
      if (text != nullptr) *text += piece;
      return true;
    });
  }
  fs::path dir_;
  int count_ = 0;
};

TEST_F(ExtractPdfTextTest, FindsTheSignatureWithinTheFirst1024Bytes) {
  const std::string pdf = testing::text_document("BT /F1 12 Tf 72 700 Td (Found) Tj ET").bytes();
  std::string text;
  // The five bytes "%PDF-" must end within the first 1024: 1019 + 5 = 1024 is accepted, 1020 + 5 =
  // 1025 is not.
  EXPECT_TRUE(extract(write(std::string(1019, 'x') + pdf), UINT64_MAX, &text));
  EXPECT_EQ(text, "Found\n");
  EXPECT_FALSE(extract(write(std::string(1020, 'x') + pdf), UINT64_MAX));
  EXPECT_FALSE(extract(write("%PDF"), UINT64_MAX));
  EXPECT_FALSE(extract(dir_ / "missing.pdf", UINT64_MAX));
}

TEST_F(ExtractPdfTextTest, RefusesAFileOverTheLimit) {
  const std::string pdf = testing::text_document("BT /F1 12 Tf 72 700 Td (Sized) Tj ET").bytes();
  const fs::path p = write(pdf);
  // The limit is inclusive: a file of exactly that size is read, one byte less refuses it.
  EXPECT_TRUE(extract(p, pdf.size()));
  EXPECT_FALSE(extract(p, pdf.size() - 1));
}

TEST_F(ExtractPdfTextTest, RunsOnAWorkerNamedPdfAndContainsItsFailures) {
  const std::string pdf = testing::text_document("BT /F1 12 Tf 72 700 Td (Named) Tj ET").bytes();
  std::string name;
  // The thread's name is read inside the callback because that is the code running on the worker;
  // it is compared after the call has returned.
  const bool ok = extract_pdf_text_from_bytes(pdf, [&](std::string_view) {
    char buffer[32] = {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    name = buffer;
    return false;  // stopping on the first page is still a read document
  });
  EXPECT_TRUE(ok);
  EXPECT_EQ(name, "pdf");
  // An exception thrown on the worker gives false, and nothing reaches us.
  EXPECT_FALSE(extract_pdf_text_from_bytes(pdf, [](std::string_view) -> bool { throw std::bad_alloc(); }));
  EXPECT_FALSE(extract_pdf_text_from_bytes(pdf, [](std::string_view) -> bool { throw std::runtime_error("x"); }));
}

TEST_F(ExtractPdfTextTest, NoReadableDocumentGivesFalse) {
  // A signature with no objects behind it is not enough.
  EXPECT_FALSE(extract_pdf_text_from_bytes("%PDF-1.7\nnothing here at all\n", [](std::string_view) { return true; }));
}

}  // namespace
}  // namespace quendral::pdf
