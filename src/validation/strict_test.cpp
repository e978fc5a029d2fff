// The strict check for records that cross a boundary: each rule with its result and sentence,
// the order of the rules, and the user's UTF-8 rule against a plain decoder for every byte and
// every sequence length at several positions.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>
#include <quillnote/validation.h>

#include "references.h"

#include <boost/make_shared.hpp>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Props = CommonMessageProperties;
using quillnote::RecordField;
using quillnote::ValidationResult;

// Both are canonical texts of 36 bytes and neither is reserved, so they pass the identifier rules
// until a test replaces one.
const char kId1[] = "01a2a9af-e84a-7d8e-963d-9a3a09d849dd";
const char kId2[] = "01a2a9af-e84a-7d8e-963e-5f5491738cfe";

// A record that passes every strict rule; the tests start from it and break one thing or several.
// Its user is deliberately not plain ASCII: the block scan stops at offset 2, the first byte of
// the two-byte "ë", and the decoder has to carry on from there.
CommonMessageProperties strictRecord() {
  // This constructor takes the target topic before the message type. Both are texts, so swapping
  // them would still compile.
  CommonMessageProperties record(UUId(std::string(kId1)), UUId(std::string(kId2)),
                                 "target://warehouse.stock", "stock.level.request",
                                 "event://warehouse.stock.replies");
  record.setUserId("Zoë Müller-Ōtsuka 42");
  return record;
}

// Compares the four members one by one, so that a failure shows which of them differs; the
// caller's SCOPED_TRACE, where there is one, names the case.
void expectResult(const ValidationResult& got, const ValidationResult& expected) {
  EXPECT_EQ(got.field, expected.field);
  EXPECT_EQ(got.code, expected.code);
  EXPECT_EQ(got.offset, expected.offset);
  EXPECT_EQ(got.byte, expected.byte);
}

// Pins the numbers as well as the names, so inserting a code before these or reordering them fails
// here.
TEST(ValidateStrict, NewCodesHaveFixedNumbersAndNames) {
  const struct {
    Props::ErrorCode code;
    int number;
    const char* name;
    const char* inReason;
  } cases[] = {{Props::NullIdentifier, 8, "NullIdentifier", "null identifier"},
               {Props::ReplyMismatch, 9, "ReplyMismatch", "does not fit its request"},
               {Props::InvalidUtf8, 10, "InvalidUtf8", "not valid UTF-8"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(static_cast<int>(c.code), c.number);
    EXPECT_STREQ(quillnote::errorCodeName(c.code), c.name);
    // Only a fragment of the reason is required, which leaves the rest of the sentence free to
    // change.
    EXPECT_NE(std::string(quillnote::errorCodeReason(c.code)).find(c.inReason), std::string::npos)
        << quillnote::errorCodeReason(c.code);
  }
}

// One fault at a time: the result validateStrict gives, that validate() passes it when the
// fault is only strict's, and the sentence describe() makes of it.
TEST(ValidateStrict, RefusesEachRuleWithItsFieldOffsetAndSentence) {
  // The expected result reads field, code, offset, byte. The offset is a position in the text,
  // except for ValueTooLong, where it is the text's size: 37 for an identifier one byte too long.
  // An identifier that is cut short is reported at its end with byte 0, as offset 11 for the 11
  // bytes of "01a2a9af-e8".
  const struct Case {
    const char* name;
    // A plain function pointer, so the lambdas can capture nothing and use only constants such as
    // kId1 and kId2.
    void (*change)(CommonMessageProperties&);
    bool validPasses;  // validate() accepts the record
    ValidationResult expected;
    const char* sentence;
  } cases[] = {
      {"a valid record",
       [](CommonMessageProperties&) {},
       true,
       {RecordField::None, Props::NoError, 0, 0},
       "the record is valid"},
      {"empty user, related placeholder",
       [](CommonMessageProperties& r) {
         // An empty user is allowed: its size is within the limit and the character loop has
         // nothing to read.
         r.setUserId("");
         r.setRelatedToMessage(quillnote::placeholder(UUId(std::string(kId2))));
       },
       true,
       {RecordField::None, Props::NoError, 0, 0},
       "the record is valid"},
      // The nil and the max identifier are canonical text that names no message.
      {"session identifier is the nil identifier",
       [](CommonMessageProperties& r) {
         // Its form is canonical, so it gets through isCanonical and is refused by the reserved
         // check that follows. The offset is 0 because the whole text is refused, not one byte of
         // it.
         r.setSessionId(UUId(std::string("00000000-0000-0000-0000-000000000000")));
       },
       true,
       {RecordField::SessionId, Props::NullIdentifier, 0, 0},
       "session identifier: the identifier is the null identifier, which names no message"},
      {"message identifier is the max identifier",
       [](CommonMessageProperties& r) {
         r.setMessageId(UUId(std::string("ffffffff-ffff-ffff-ffff-ffffffffffff")));
       },
       true,
       {RecordField::MessageId, Props::NullIdentifier, 0, 0},
       "message identifier: the identifier is the null identifier, which names no message"},
      {"related message with the nil identifier",
       [](CommonMessageProperties& r) {
         // Only the related message's identifier is checked. A placeholder has an empty type and
         // empty topics, and would fail if the text rules were applied to it too.
         r.setRelatedToMessage(
             quillnote::placeholder(UUId(std::string("00000000-0000-0000-0000-000000000000"))));
       },
       true,
       {RecordField::RelatedToMessage, Props::NullIdentifier, 0, 0},
       "related message: the identifier is the null identifier, which names no message"},
      {"related message with the max identifier",
       [](CommonMessageProperties& r) {
         r.setRelatedToMessage(
             quillnote::placeholder(UUId(std::string("ffffffff-ffff-ffff-ffff-ffffffffffff"))));
       },
       true,
       {RecordField::RelatedToMessage, Props::NullIdentifier, 0, 0},
       "related message: the identifier is the null identifier, which names no message"},
      // One byte off the reserved texts is an ordinary identifier.
      {"identifiers one byte off the nil and the max identifier",
       [](CommonMessageProperties& r) {
         // The nil text with its last digit changed and the max text with its first changed: a
         // reserved check that left out either end of the text would refuse one of them.
         r.setMessageId(UUId(std::string("00000000-0000-0000-0000-000000000001")));
         r.setSessionId(UUId(std::string("efffffff-ffff-ffff-ffff-ffffffffffff")));
       },
       true,
       {RecordField::None, Props::NoError, 0, 0},
       "the record is valid"},
      {"validate() first: a space in the type",
       [](CommonMessageProperties& r) {
         // Two faults at once: the space at offset 1 is refused by validate(), so the line feed in
         // the user is not reached.
         r.setMessageType("a b");
         r.setUserId("\n");
       },
       false,
       {RecordField::MessageType, Props::InvalidCharacter, 1, ' '},
       "message type: byte 0x20 (space) at offset 1 is outside 0x21 to 0x7F"},
      {"0x7F in the type",
       [](CommonMessageProperties& r) { r.setMessageType("ab\x7f"); },
       true,
       {RecordField::MessageType, Props::InvalidCharacter, 2, 0x7f},
       "message type: byte 0x7F (delete) at offset 2 is refused for transports"},
      {"0x7F in the target topic",
       [](CommonMessageProperties& r) { r.setTargetTopic("topic\x7f/x\x7f"); },
       true,
       {RecordField::TargetTopic, Props::InvalidCharacter, 5, 0x7f},
       "target topic: byte 0x7F (delete) at offset 5 is refused for transports"},
      {"0x7F in the reply topic",
       [](CommonMessageProperties& r) { r.setReplyTopic("\x7f"); },
       true,
       {RecordField::ReplyTopic, Props::InvalidCharacter, 0, 0x7f},
       "reply topic: byte 0x7F (delete) at offset 0 is refused for transports"},
      {"message identifier in upper case",
       [](CommonMessageProperties& r) {
         // Canonical text has lower-case digits only, so the check stops at the "A", after the two
         // good bytes "01".
         r.setMessageId(UUId(std::string("01A2a9af-e84a-7d8e-963d-9a3a09d849dd")));
       },
       true,
       {RecordField::MessageId, Props::InvalidCharacter, 2, 'A'},
       "message identifier: the text is not an identifier in canonical form from offset 2 on"},
      {"message identifier cut short",
       [](CommonMessageProperties& r) { r.setMessageId(UUId(std::string("01a2a9af-e8"))); },
       true,
       {RecordField::MessageId, Props::InvalidCharacter, 11, 0},
       "message identifier: the text is not an identifier in canonical form from offset 11 on"},
      {"message identifier empty",
       [](CommonMessageProperties& r) { r.setMessageId(UUId(std::string())); },
       true,
       {RecordField::MessageId, Props::EmptyValue, 0, 0},
       "message identifier: the text is empty where a value is required"},
      {"message identifier too long",
       [](CommonMessageProperties& r) { r.setMessageId(UUId(std::string(kId1) + "0")); },
       true,
       {RecordField::MessageId, Props::ValueTooLong, 37, 0},
       "message identifier: the text is longer than 36 bytes (37 bytes)"},
      {"message identifier is the null identifier",
       [](CommonMessageProperties& r) {
         // With 25 bytes this text is not canonical and misses the reserved check. It is matched
         // by a comparison of its own, which has to come before checkIdentifier, or it would be
         // reported as malformed and not as the null identifier.
         r.setMessageId(UUId(std::string("00000000-00000-00000-0000")));
       },
       true,
       {RecordField::MessageId, Props::NullIdentifier, 0, 0},
       "message identifier: the identifier is the null identifier, which names no message"},
      {"session identifier is the null identifier",
       [](CommonMessageProperties& r) {
         r.setSessionId(UUId(std::string("00000000-00000-00000-0000")));
       },
       true,
       {RecordField::SessionId, Props::NullIdentifier, 0, 0},
       "session identifier: the identifier is the null identifier, which names no message"},
      {"session identifier with a space",
       [](CommonMessageProperties& r) {
         // The length is still 36, so the size rule passes and the fault is the space where the
         // first dash belongs, after eight digits.
         r.setSessionId(UUId(std::string("01a2a9af e84a-7d8e-963e-5f5491738cfe")));
       },
       true,
       {RecordField::SessionId, Props::InvalidCharacter, 8, ' '},
       "session identifier: the text is not an identifier in canonical form from offset 8 on"},
      {"related to the null message",
       [](CommonMessageProperties& r) { r.setRelatedToMessage(boost::make_shared<NullMessage>()); },
       true,
       {RecordField::RelatedToMessage, Props::NullIdentifier, 0, 0},
       "related message: the identifier is the null identifier, which names no message"},
      {"related message with another form of identifier",
       [](CommonMessageProperties& r) {
         // A message can carry any text as its identifier; the strict check refuses this one at
         // its first byte, since "o" is no hexadecimal digit.
         r.setRelatedToMessage(quillnote::placeholder(UUId(std::string("order-17"))));
       },
       true,
       {RecordField::RelatedToMessage, Props::InvalidCharacter, 0, 'o'},
       "related message: the text is not an identifier in canonical form from offset 0 on"},
      {"user of 256 bytes",
       [](CommonMessageProperties& r) { r.setUserId(std::string(256, 'u')); },
       true,
       {RecordField::UserId, Props::ValueTooLong, 256, 0},
       "user: the text is longer than 255 bytes (256 bytes)"},
      {"user with a line feed",
       [](CommonMessageProperties& r) { r.setUserId("op\n42"); },
       true,
       {RecordField::UserId, Props::InvalidCharacter, 2, '\n'},
       "user: byte 0x0A (line feed) at offset 2 is a control character, refused for transports"},
      {"user with NUL",
       [](CommonMessageProperties& r) { r.setUserId(std::string("a\0", 2)); },
       true,
       {RecordField::UserId, Props::InvalidCharacter, 1, 0},
       "user: byte 0x00 (NUL) at offset 1 is a control character, refused for transports"},
      {"user with delete",
       [](CommonMessageProperties& r) { r.setUserId("ab\x7f"); },
       true,
       {RecordField::UserId, Props::InvalidCharacter, 2, 0x7f},
       "user: byte 0x7F (delete) at offset 2 is a control character, refused for transports"},
      {"user with a C1 control",
       [](CommonMessageProperties& r) { r.setUserId("\xc3\xa9\xc2\x85"); },
       true,
       {RecordField::UserId, Props::InvalidCharacter, 2, 0x85},
       "user: character U+0085 (C1 control) at offset 2 is a control character, refused for "
       "transports"},
      {"user in Latin-1",
       [](CommonMessageProperties& r) { r.setUserId("Zo\xebx"); },
       true,
       {RecordField::UserId, Props::InvalidUtf8, 2, 0xeb},
       "user: the text is not valid UTF-8 from offset 2 on"},
      {"user with an overlong slash",
       [](CommonMessageProperties& r) { r.setUserId("abc\xc0\xaf"); },
       true,
       {RecordField::UserId, Props::InvalidUtf8, 3, 0xc0},
       "user: the text is not valid UTF-8 from offset 3 on"},
      {"user with a surrogate",
       [](CommonMessageProperties& r) { r.setUserId("\xed\xa0\x80"); },
       true,
       {RecordField::UserId, Props::InvalidUtf8, 0, 0xed},
       "user: the text is not valid UTF-8 from offset 0 on"},
      {"user cut inside a character",
       [](CommonMessageProperties& r) { r.setUserId("ab\xe2\x82"); },
       true,
       {RecordField::UserId, Props::InvalidUtf8, 2, 0xe2},
       "user: the text is not valid UTF-8 from offset 2 on"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommonMessageProperties record = strictRecord();
    c.change(record);
    const ValidationResult got = quillnote::validateStrict(record);
    expectResult(got, c.expected);
    // Shows which rules are the strict check's own: where this is true, validate() accepts the
    // same record that validateStrict refuses.
    EXPECT_EQ(quillnote::validate(record).ok(), c.validPasses);
    EXPECT_EQ(quillnote::describe(got), c.sentence);
    // The overload for messages forwards the message's record, so it must give the same result,
    // down to offset and byte.
    const Quillnote message(record);
    expectResult(quillnote::validateStrict(message), c.expected);
  }
}

// Several faults at once: validate()'s own first, then 0x7F in the texts, then the
// identifiers, then the user.
TEST(ValidateStrict, TheFirstRuleInOrderDecides) {
  // The faults are added from the last rule to the first and none is mended on the way, so each
  // new one must win over all those already present. Added in the other order, the first fault
  // would decide throughout and the test would show nothing.
  CommonMessageProperties record = strictRecord();
  record.setUserId("\x01");
  EXPECT_EQ(quillnote::validateStrict(record).field, RecordField::UserId);
  record.setRelatedToMessage(boost::make_shared<NullMessage>());
  EXPECT_EQ(quillnote::validateStrict(record).field, RecordField::RelatedToMessage);
  // One byte is no canonical identifier, so "s" here and "m" below are refused for their form.
  record.setSessionId(UUId(std::string("s")));
  EXPECT_EQ(quillnote::validateStrict(record).field, RecordField::SessionId);
  record.setMessageId(UUId(std::string("m")));
  EXPECT_EQ(quillnote::validateStrict(record).field, RecordField::MessageId);
  // From here the quick test of the texts fails and validateStrict takes its slow path. validate()
  // still passes, as its range goes up to 0x7F, and the delete rule then decides before the
  // identifiers are looked at.
  record.setReplyTopic("\x7f");
  EXPECT_EQ(quillnote::validateStrict(record).field, RecordField::ReplyTopic);
  record.setTargetTopic("\x7f");
  EXPECT_EQ(quillnote::validateStrict(record).field, RecordField::TargetTopic);
  record.setMessageType("\x7f");
  EXPECT_EQ(quillnote::validateStrict(record).field, RecordField::MessageType);
  // Now validate() itself has to refuse the record: were it to pass, the delete in the type would
  // decide and the two results would differ.
  record.setPriority(7);
  expectResult(quillnote::validateStrict(record), quillnote::validate(record));
  // This also removes the delete from the type. Which of the two remaining faults validate()
  // reports is left open; the strict check only has to return the same one.
  record.setMessageType("");
  expectResult(quillnote::validateStrict(record), quillnote::validate(record));
}

// The user rule written a second time, to be compared with the library's: size first, then
// character by character. It has no fast scan over ASCII, so a mistake in where the library's scan
// hands over to its decoder shows up as a difference.
ValidationResult referenceUser(const std::string& user) {
  // The limit counts bytes, not characters, and the size is returned in place of an offset.
  if (user.size() > 255) return {RecordField::UserId, Props::ValueTooLong, user.size(), 0};
  const auto* data = reinterpret_cast<const unsigned char*>(user.data());
  for (std::size_t i = 0; i < user.size();) {
    std::uint32_t value = 0;
    const std::size_t length = quillnote_test::referenceUtf8(data + i, user.size() - i, value);
    // Offset and byte are those of the character's first byte, not of the byte that broke it: "ab"
    // followed by 0xE2 0x82 gives offset 2 and byte 0xE2.
    if (length == 0) return {RecordField::UserId, Props::InvalidUtf8, i, data[i]};
    // Delete and the C1 controls form one range here. The result holds the decoded value and not
    // the lead byte: 0xC2 0x85 is U+0085 and gives 0x85. A refused value is at most 0x9F, so the
    // cast loses nothing.
    if (value < 0x20 || (value >= 0x7f && value <= 0x9f))
      return {RecordField::UserId, Props::InvalidCharacter, i, static_cast<unsigned char>(value)};
    i += length;
  }
  return {RecordField::None, Props::NoError, 0, 0};
}

// Every byte value as the first and second byte of a sequence, the third (and fourth) from
// sets that cross every boundary of the table, at the start, in the middle and at the end of a
// user, and cut short by the user's end.
TEST(ValidateStrict, UserAgreesWithAPlainUtf8DecoderForEveryByteAtEveryPosition) {
  // Values on both sides of the limits that matter: 0x1F and 0x20, 0x7E and 0x7F for controls,
  // 0x7F and 0x80, 0xBF and 0xC0 for continuation bytes, and the lead bytes where the sequence
  // length or its rules change.
  const unsigned char edges[] = {0x00, 0x1f, 0x20, 0x41, 0x7e, 0x7f, 0x80, 0x8f,
                                 0x90, 0x9f, 0xa0, 0xbf, 0xc0, 0xc1, 0xc2, 0xdf,
                                 0xe0, 0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
  std::vector<std::vector<unsigned char>> sequences;
  for (int first = 0; first < 256; ++first) {
    sequences.push_back({static_cast<unsigned char>(first)});
    for (int second = 0; second < 256; ++second) {
      sequences.push_back({static_cast<unsigned char>(first), static_cast<unsigned char>(second)});
      // Leads 0xF5 to 0xF7 have the bit pattern of a four-byte sequence but would encode values
      // above U+10FFFF. They are kept in so that their refusal is tested with all four bytes
      // present.
      if (first < 0xe0 || first > 0xf7) continue;  // only three- and four-byte leads go on
      for (unsigned char third : edges) {
        sequences.push_back(
            {static_cast<unsigned char>(first), static_cast<unsigned char>(second), third});
        if (first < 0xf0) continue;
        // 0x80 and 0xBF are the ends of the continuation range, 0x7F and 0xC0 lie just outside it,
        // and 0x41 is an ordinary letter.
        for (unsigned char fourth : {0x41, 0x7f, 0x80, 0xbf, 0xc0})
          sequences.push_back({static_cast<unsigned char>(first),
                               static_cast<unsigned char>(second), third, fourth});
      }
    }
  }
  // One record serves for the whole run and only its user changes; the rest passes, so the user
  // rule alone decides the result.
  CommonMessageProperties record = strictRecord();
  long checked = 0;
  for (const auto& sequence : sequences) {
    const std::string bytes(sequence.begin(), sequence.end());
    // The sequence stands alone, after ASCII that the block scan skips, between a two-byte
    // character and a letter, and before a three-byte character. A sequence cut short thus meets
    // the end of the user, a letter or a new lead byte, and the offsets have to shift with the
    // prefix.
    for (const std::string& user :
         {bytes, "ab" + bytes, "\xc3\xa9" + bytes + "z", bytes + "\xe2\x82\xac"}) {
      record.setUserId(user);
      const ValidationResult got = quillnote::validateStrict(record);
      const ValidationResult expected = referenceUser(user);
      ++checked;
      // Compared by hand and not with expectResult, so that the bytes of the user can be reported
      // along with both results.
      if (got.field != expected.field || got.code != expected.code ||
          got.offset != expected.offset || got.byte != expected.byte) {
        std::string hex;
        // Each byte is written in decimal, so 0xC3 appears as 195.
        for (unsigned char b : user) hex += " " + std::to_string(b);
        ADD_FAILURE() << "user" << hex << ": code " << got.code << " at " << got.offset << " byte "
                      << int{got.byte} << ", the reference says code " << expected.code << " at "
                      << expected.offset << " byte " << int{expected.byte};
        // Stops at the first difference, since one mistake in a rule could otherwise report
        // thousands.
        return;
      }
    }
  }
  // The sequences number 256 of one byte, 65536 of two, 24 * 256 * 23 = 141312 of three and 8 *
  // 256 * 23 * 5 = 235520 of four. That makes 442624, and with four users each 1770496 checks,
  // well above the bound.
  EXPECT_GT(checked, 1000000);  // the loop ran
}

}  // namespace
