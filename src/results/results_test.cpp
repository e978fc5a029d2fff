// describe() at the edges of the ranges it words: the C1 controls a strict user refuses
// (U+0080 to U+009F, as the characters they are) beside the bytes either side of them, and the
// header-safe form's raw range (0x21 to 0x7E), from the refusals the producers really give.
#include <gtest/gtest.h>

#include <quillnote/fields.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/uuid.h>
#include <quillnote/validation.h>

#include <string>

namespace {

using Props = CommonMessageProperties;
using quillnote::HeaderSafe;
using quillnote::RecordField;
using quillnote::ValidationResult;

// A record validateStrict passes but for its user.
Props recordWithUser(const std::string& user) {
  Props record(UUId(std::string("01a2a9af-e84a-7d8e-963d-9a3a09d849dd")),
               UUId(std::string("01a2a9af-e84a-7d8e-963e-5f5491738cfe")), "target://stock",
               "stock.level", "event://stock.replies");
  record.setUserId(user);
  return record;
}

// The strict check's user: the characters on both sides of the C1 block, and its first and
// last; a C1 control is worded by its character number, the bytes around it by what they are.
TEST(DescribeCharacter, WordsTheC1ControlsOfAUserAsCharacters) {
  struct Case {
    const char* name;
    std::string user;
    bool refused;
    const char* sentence;
  };
  const Case cases[] = {
      {"delete, below the block", "ab\x7f", true,
       "user: byte 0x7F (delete) at offset 2 is a control character, refused for transports"},
      {"U+0080, the block's first", "ab\xc2\x80", true,
       "user: character U+0080 (C1 control) at offset 2 is a control character, refused for "
       "transports"},
      {"U+009F, the block's last", "ab\xc2\x9f", true,
       "user: character U+009F (C1 control) at offset 2 is a control character, refused for "
       "transports"},
      {"U+00A0, past the block", "ab\xc2\xa0", false, "the record is valid"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ValidationResult result = quillnote::validateStrict(recordWithUser(c.user));
    EXPECT_EQ(result.ok(), !c.refused);
    EXPECT_EQ(quillnote::describe(result), c.sentence);
  }
  // The result's byte either side of the block, as no producer gives it for a user: what the
  // range test in the wording sees at its edges.
  EXPECT_EQ(quillnote::describe({RecordField::UserId, Props::InvalidCharacter, 1, 0xa0}),
            "user: byte 0xA0 (non-ASCII byte) at offset 1 is outside 0x21 to 0x7F");
  EXPECT_EQ(quillnote::describe({RecordField::UserId, Props::InvalidCharacter, 1, 0x80}),
            "user: character U+0080 (C1 control) at offset 1 is a control character, refused "
            "for transports");
  // In any other text the byte is a byte: the topics are not UTF-8.
  EXPECT_EQ(quillnote::describe({RecordField::TargetTopic, Props::InvalidCharacter, 3, 0x9f}),
            "target topic: byte 0x9F (non-ASCII byte) at offset 3 is outside 0x21 to 0x7F");
}

// What the header-safe form refuses in a text is a raw byte outside 0x21 to 0x7E, and so it is
// worded: the bytes on both sides of each end of the range, in a topic and in the user (where
// 0x9F is a raw byte, not yet part of a character).
TEST(DescribeCharacter, WordsHeaderSafeRefusalsByThatFormsRange) {
  struct Case {
    RecordField field;
    unsigned char byte;
    const char* sentence;  // nullptr: the byte is taken
  };
  const Case cases[] = {
      {RecordField::TargetTopic, 0x20,
       "target topic: byte 0x20 (space) at offset 1 is outside 0x21 to 0x7E"},
      {RecordField::TargetTopic, 0x21, nullptr},
      {RecordField::TargetTopic, 0x7e, nullptr},
      {RecordField::TargetTopic, 0x7f,
       "target topic: byte 0x7F (delete) at offset 1 is outside 0x21 to 0x7E"},
      {RecordField::UserId, 0x9f,
       "user: byte 0x9F (non-ASCII byte) at offset 1 is outside 0x21 to 0x7E"},
      {RecordField::MessageType, 0x0a,
       "message type: byte 0x0A (line feed) at offset 1 is outside 0x21 to 0x7E"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.byte});
    const std::string text = std::string("a") + static_cast<char>(c.byte) + "z";
    Props record = quillnote::emptyRecord();
    const ValidationResult result =
        quillnote::setField(record, c.field, text.data(), text.size(), HeaderSafe());
    if (c.sentence == nullptr) {
      EXPECT_TRUE(result.ok()) << quillnote::describe(result, HeaderSafe());
      continue;
    }
    ASSERT_EQ(result.code, Props::InvalidCharacter);
    EXPECT_EQ(quillnote::describe(result, HeaderSafe()), c.sentence);
  }
  // An escape left unfinished is worded as in the plain describe.
  Props record = quillnote::emptyRecord();
  const ValidationResult escape =
      quillnote::setField(record, RecordField::UserId, "ab%4", 4, HeaderSafe());
  EXPECT_EQ(quillnote::describe(escape, HeaderSafe()),
            "user: byte 0x25 ('%') at offset 2 is not followed by two hexadecimal digits");
}

// Everything but a text's raw byte is worded the same in both forms: what the decoded value of
// a number or an identifier fails, a missing or repeated field, a text too long, no field.
TEST(DescribeCharacter, HeaderSafeWordsEverythingElseAsThePlainForm) {
  const ValidationResult results[] = {
      {RecordField::None, Props::NoError, 0, 0},
      {RecordField::Priority, Props::InvalidCharacter, 1, 0x7f},
      {RecordField::Priority, Props::InvalidCharacter, 1, 0x20},
      {RecordField::SessionId, Props::InvalidCharacter, 3, 'A'},
      {RecordField::MessageId, Props::ValueTooLong, 37, 0},
      {RecordField::SessionId, Props::FieldMissing, 0, 0},
      {RecordField::UserId, Props::FieldRepeated, 0, 0},
      {RecordField::TargetTopic, Props::ValueTooLong, 300, 0},
      {RecordField::None, Props::InvalidCharacter, 0, 0},
  };
  for (const ValidationResult& result : results) {
    SCOPED_TRACE(quillnote::describe(result));
    EXPECT_EQ(quillnote::describe(result, HeaderSafe()), quillnote::describe(result));
  }
}

}  // namespace
