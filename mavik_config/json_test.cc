#include "mavik_config/json.h"

#include <gtest/gtest.h>

namespace mavik {
namespace {

TEST(JsonWriterTest, NestingCommasAndEscapes) {
  JsonWriter j;
  j.BeginObject();
  j.Key("a");
  j.BeginArray();
  j.Number(-3);
  j.Bool(true);
  j.Null();
  j.BeginObject();
  j.EndObject();
  j.BeginArray();
  j.EndArray();
  j.EndArray();
  j.Key("text");
  // Quote, backslash, control codes, and a byte of the code page above 127.
  j.String(std::string("q\"b\\c\r\x01\x7f\xe9", 9));
  j.EndObject();
  EXPECT_EQ(j.Text(),
            "{\"a\":[-3,true,null,{},[]],\"text\":\"q\\\"b\\\\c\\u000d\\u0001\\u007f\xc3\xa9\"}\n");
}

}  // namespace
}  // namespace mavik
