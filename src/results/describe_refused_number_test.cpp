// describe() of what setField's number parser refuses, at the one byte the text validators
// accept that is no printable character: 0x7F is named, never copied into the sentence.
#include <gtest/gtest.h>

#include <quillnote/fields.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>

#include <string>

namespace {

TEST(DescribeRefusedNumber, TheByte0x7FIsNamed) {
  using quillnote::RecordField;
  struct Case {
    RecordField field;
    std::string text;
    const char* sentence;
  };
  const Case cases[] = {
      {RecordField::Priority, std::string("1\x7f"),
       "priority: byte 0x7F (delete) at offset 1 is not a decimal digit"},
      {RecordField::DeliveryMode, std::string("\x7f"),
       "delivery mode: byte 0x7F (delete) at offset 0 is not a decimal digit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sentence);
    CommonMessageProperties record;
    const quillnote::ValidationResult result =
        quillnote::setField(record, c.field, c.text.data(), c.text.size());
    ASSERT_EQ(result.code, CommonMessageProperties::InvalidCharacter);
    EXPECT_EQ(result.byte, 0x7f);
    EXPECT_EQ(quillnote::describe(result), c.sentence);
    EXPECT_EQ(CommonMessageProperties::validateTopic(c.text, false),
              CommonMessageProperties::NoError)
        << "a byte the validators accept";
  }
}

}  // namespace
