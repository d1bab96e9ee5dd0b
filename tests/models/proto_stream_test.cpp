/*
 * Tests the protocol-buffers reader on its two sources, a ProtoStream over a file and a ProtoSlice
 * over memory, which must accept and refuse the same bytes. proto_next_field yields a field's
 * number, wire type and value. For a length-delimited field the value is the payload's length, and
 * the caller has to read or skip that many bytes before asking for the next field.
 */
#include "core/models/proto_stream.h"

#include <gtest/gtest.h>

#include "tests/models/proto_bytes.h"
#include "tests/support/file_io.h"
#include "tests/support/scratch.h"

namespace quendral {
namespace {

using testing::Proto;
using testing::ScratchDir;
using testing::varint;

// The bytes as a file, opened as a stream.
struct StreamOver {
  explicit StreamOver(const std::string& bytes) {
    testing::write_file(dir / "m.bin", bytes);
    stream = open_proto_stream(dir / "m.bin");
  }
  // Declared before the stream and therefore destroyed after it, so the folder outlives the open
  // file.
  ScratchDir dir;
  std::optional<ProtoStream> stream;
};

TEST(ProtoStream, TenByteVarintsTakeOnlyBit63FromTheirLastByte) {
  const std::string nine(9, '\xff');
  struct Case {
    std::string bytes;
    std::optional<std::uint64_t> value;
  };
  // Nine 0xFF bytes supply 9 × 7 = 63 one bits and a tenth byte of 01 the last. A tenth byte of 81
  // or FF asks for an eleventh and fails. 96 01 is 22 + (1 << 7) = 150, and a lone 80 ends in
  // mid-number.
  for (const Case& c : {Case{nine + "\x01", ~std::uint64_t{0}}, Case{nine + "\x81", std::nullopt},
                        Case{nine + "\xff\x01", std::nullopt}, Case{"\x96\x01", 150}, Case{"\x80", std::nullopt}}) {
    StreamOver file(c.bytes);
    ASSERT_TRUE(file.stream);
    EXPECT_EQ(proto_read_varint(*file.stream), c.value) << c.bytes.size();
    ProtoSlice slice(c.bytes);
    EXPECT_EQ(proto_read_varint(slice), c.value);
  }
}

TEST(ProtoStream, LengthsStayInsideTheirMessageAndTheFile) {
  // A message of 4 bytes (one field of length 2) inside a longer file: a
  // length one byte past the message's end fails although the file is long
  // enough.
  const std::string inner = Proto().text(1, "ab").bytes;
  StreamOver file(inner + std::string(10, '\0'));
  ASSERT_TRUE(file.stream);
  // Key and length take 2 of the 3 bytes allowed, which leaves 1 for a payload of 2.
  EXPECT_FALSE(proto_next_field(*file.stream, inner.size() - 1));
  // A fresh stream, so the result does not depend on where the failed call left the first one.
  StreamOver fits(inner + std::string(10, '\0'));
  std::optional<ProtoField> f = proto_next_field(*fits.stream, inner.size());
  ASSERT_TRUE(f);
  EXPECT_EQ(f->wire, ProtoWire::Length);
  EXPECT_EQ(proto_read_string(*fits.stream, f->value), "ab");

  ProtoSlice slice(inner);
  EXPECT_FALSE(proto_next_field(slice, inner.size() - 1));
  // Here the limit of 100 is past the end of the file, so the file's own size has to stop a length
  // of 5 with 3 bytes left.
  StreamOver past(varint((1 << 3) | 2) + varint(5) + "abc");
  EXPECT_FALSE(proto_next_field(*past.stream, 100));
}

TEST(ProtoStream, PayloadsInMemoryStopAtFourMebibytes) {
  const std::string big(kProtoPayloadLimit + 1, 'x');
  StreamOver file(big);
  ASSERT_TRUE(file.stream);
  EXPECT_FALSE(proto_read_bytes(*file.stream, kProtoPayloadLimit + 1));
  // Reads from the same stream: the refused call must not have moved it, or the position checked
  // below would be off.
  std::optional<std::string> read = proto_read_bytes(*file.stream, kProtoPayloadLimit);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->size(), kProtoPayloadLimit);
  EXPECT_EQ(file.stream->position, kProtoPayloadLimit);
  ProtoSlice slice(big);
  EXPECT_FALSE(proto_read_string(slice, kProtoPayloadLimit + 1));
}

TEST(ProtoStream, GroupsShortFixedValuesAndEmptyFilesFail) {
  StreamOver group(varint((1 << 3) | 3));
  EXPECT_FALSE(proto_next_field(*group.stream, group.stream->size));
  // Wire type 1 is a fixed 64-bit value, so 7 bytes are one too few and the 8 below are enough.
  StreamOver fixed(varint((1 << 3) | 1) + std::string(7, '\0'));
  EXPECT_FALSE(proto_next_field(*fixed.stream, fixed.stream->size));
  StreamOver whole(varint((1 << 3) | 1) + std::string(8, '\0'));
  EXPECT_TRUE(proto_next_field(*whole.stream, whole.stream->size));
  StreamOver empty("");
  ASSERT_TRUE(empty.stream);
  EXPECT_FALSE(proto_next_field(*empty.stream, 0));
}

TEST(ProtoStream, SkipsCrossTheBufferAndKeepTheCount) {
  // A payload larger than the read buffer is skipped by position; the field
  // after it still reads.
  const std::string payload(200'000, 'w');
  const std::string bytes = Proto().text(5, payload).number(2, 42).bytes;
  StreamOver file(bytes);
  std::optional<ProtoField> f = proto_next_field(*file.stream, file.stream->size);
  ASSERT_TRUE(f);
  // After the field is read the stream stands at its payload, so skipping f->value bytes lands on
  // the next key.
  ASSERT_TRUE(proto_skip(*file.stream, f->value));
  f = proto_next_field(*file.stream, file.stream->size);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->number, 2u);
  EXPECT_EQ(f->value, 42u);
  EXPECT_EQ(file.stream->position, bytes.size());
  // The stream is at the end of the file, where not even one byte can be skipped.
  EXPECT_FALSE(proto_skip(*file.stream, 1));
}

TEST(ProtoStream, OnlyRegularFilesOpen) {
  ScratchDir dir;
  const std::filesystem::path fifo = dir / "pipe.onnx";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(open_proto_stream(fifo));
  EXPECT_FALSE(open_proto_stream(dir.path()));
  EXPECT_FALSE(open_proto_stream(dir / "missing.onnx"));
}

}  // namespace
}  // namespace quendral
