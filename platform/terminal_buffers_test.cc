#include "platform/terminal_buffers.h"

#include <gtest/gtest.h>

#include <string>

namespace mavik {
namespace {

TEST(ReportBufferTest, AsksForAWriteAtLineEndsAndAtItsLimit) {
  ReportBuffer report;
  EXPECT_FALSE(report.Add("Waiting"));
  EXPECT_FALSE(report.Add(" for "));
  EXPECT_TRUE(report.Add("events\r\n"));
  EXPECT_EQ(report.text(), "Waiting for events\r\n");
  report.Clear();
  EXPECT_EQ(report.text(), "");

  // A line end anywhere in the text counts, not only at its end.
  EXPECT_TRUE(report.Add("a\nb"));
  report.Clear();

  // Without a line end, at the limit and not a byte before it.
  EXPECT_FALSE(report.Add(std::string(ReportBuffer::kLimit - 1, 'x')));
  EXPECT_TRUE(report.Add("y"));
  EXPECT_EQ(report.text().size(), ReportBuffer::kLimit);
}

TEST(KeyQueueTest, KeysComeOutInOrderAndNoneReadsAsZero) {
  KeyQueue keys;
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(keys.Take(), 0);
  for (int key : {int{'?'}, 0, 63, 27}) keys.Push(key);
  EXPECT_EQ(keys.size(), 4u);
  EXPECT_EQ(keys.Take(), '?');
  EXPECT_EQ(keys.Take(), 0);  // a key without a character, then its scan code
  EXPECT_EQ(keys.Take(), 63);
  EXPECT_EQ(keys.Take(), 27);
  EXPECT_TRUE(keys.empty());
  EXPECT_EQ(keys.Take(), 0);
}

}  // namespace
}  // namespace mavik
