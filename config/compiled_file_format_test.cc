/*
 * Checks the record layout against bytes written out by hand, then decodes written records with
 * the functions the loader uses.
 */
#include "config/compiled_file_format.h"

#include <gtest/gtest.h>

#include <string>

namespace mavik {
namespace {

// The layout is what files already written hold: written out here by hand.
TEST(CompiledFileFormatTest, ARecordIsItsLengthLowByteFirstThenTheStoredText) {
  // The explicit length is needed because the literal holds a zero byte, where a plain C string
  // would end.
  EXPECT_EQ(TextRecord("WAIT"), std::string("\x05\x00\x04WAIT", 7));
  EXPECT_EQ(TextRecord(""), std::string("\x01\x00\x00", 3));
  const std::string longest(255, 'x');
  // 255 characters and their length byte make 256, so the low byte is 0 and the high byte 1.
  EXPECT_EQ(TextRecord(longest), std::string("\x00\x01\xFF", 3) + longest);

  std::string out;
  const std::uint8_t node[] = {3, 'a', 'b', 'c'};
  AppendRecord(out, node, 4);
  AppendRecord(out, nullptr, 0);
  // The literal is split after \x03 because a hex escape would take in the letters a, b and c as
  // further digits.
  EXPECT_EQ(out, std::string("\x04\x00\x03"
                             "abc"
                             "\x00\x00",
                             8));
}

TEST(CompiledFileFormatTest, TheLoaderTakesWhatTheWriterGives) {
  EXPECT_EQ(DecodeRecordLength(0x00, 0x01), 256);
  EXPECT_EQ(DecodeRecordLength(0x05, 0x00), 5);
  for (const std::string& text : {std::string(), std::string("LOGFILE"), std::string(255, 'v')}) {
    const std::string record = TextRecord(text);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
    const std::uint16_t length = DecodeRecordLength(bytes[0], bytes[1]);
    EXPECT_TRUE(RecordLengthFits(length)) << text;
    EXPECT_EQ(length + kRecordHeaderSize, record.size());
    EXPECT_TRUE(RecordHoldsOneText(bytes + kRecordHeaderSize, length)) << text;
  }
  EXPECT_FALSE(RecordLengthFits(0));
  EXPECT_FALSE(RecordLengthFits(kMaxRecordLength + 1));
  const std::uint8_t short_byte[] = {2, 'a', 'b', 'c'};
  // The length byte 2 accounts for 3 bytes, not 4.
  EXPECT_FALSE(RecordHoldsOneText(short_byte, 4));
}

}  // namespace
}  // namespace mavik
