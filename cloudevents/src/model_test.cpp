// The event model: attribute names both ways, the checks of CloudEvents' types against tables of
// their edges, the time an identifier gives, and describe()'s sentences.
#include <gtest/gtest.h>

#include "model.h"
#include "test_events.h"

#include <cstring>
#include <string>

namespace {

namespace ce = quillnote::cloudevents;
namespace model = quillnote::cloudevents::detail;
using quillnote::RecordField;

TEST(CloudEventsNames, EveryAttributeIsFoundByItsName) {
  for (int n = 0; n <= 16; ++n) {
    const auto attribute = static_cast<ce::Attribute>(n);
    const std::string name = ce::attributeName(attribute);
    SCOPED_TRACE(n);
    EXPECT_EQ(model::attributeNameSize(attribute), name.size());
    if (name.empty()) continue;
    const ce::Attribute expected =
        attribute == ce::Attribute::Data ? ce::Attribute::Other : attribute;
    EXPECT_EQ(model::attributeFromName(name.data(), name.size()), expected);
    EXPECT_EQ(model::attributeFromName(name.data(), name.size(), true), attribute);
    EXPECT_LE(name.size(), 20u);
  }
  EXPECT_STREQ(ce::attributeName(static_cast<ce::Attribute>(99)), "");
  EXPECT_EQ(model::attributeFromName("data_base64", 11, true), ce::Attribute::Data);
  EXPECT_EQ(model::attributeFromName("data_base64", 11), ce::Attribute::None);
  EXPECT_EQ(model::attributeFromName("ID", 2), ce::Attribute::None);
  EXPECT_EQ(model::attributeFromName("", 0), ce::Attribute::None);
  EXPECT_EQ(model::attributeFromName("traceparent", 11), ce::Attribute::Other);
  EXPECT_EQ(model::attributeFromName("idx", 3), ce::Attribute::Other);
}

TEST(CloudEventsNames, EachRecordFieldHasItsOwnAttribute) {
  const struct {
    RecordField field;
    const char* name;
  } cases[] = {{RecordField::MessageId, "id"},
               {RecordField::MessageType, "type"},
               {RecordField::TargetTopic, "targettopic"},
               {RecordField::ReplyTopic, "replytopic"},
               {RecordField::Priority, "priority"},
               {RecordField::RelatedToMessage, "relatedtomessage"},
               {RecordField::SessionId, "sessionid"},
               {RecordField::UserId, "userid"},
               {RecordField::DeliveryMode, "deliverymode"},
               {RecordField::None, ""},
               {static_cast<RecordField>(42), ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(ce::attributeName(ce::attributeOf(c.field)), c.name);
  }
}

struct CheckCase {
  const char* text;
  bool ok;
  std::size_t offset;
};

void expectChecks(model::Fault (*check)(const char*, std::size_t) noexcept,
                  const std::vector<CheckCase>& cases) {
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.text);
    const model::Fault fault = check(c.text, std::strlen(c.text));
    EXPECT_EQ(fault.ok, c.ok);
    if (!c.ok) {
      EXPECT_EQ(fault.offset, c.offset);
    }
  }
}

TEST(CloudEventsTypes, IntegersAreDecimalWithoutLeadingZerosWithin32Bits) {
  expectChecks(model::checkInteger, {{"0", true, 0},
                                     {"7", true, 0},
                                     {"-1", true, 0},
                                     {"-0", true, 0},
                                     {"2147483647", true, 0},
                                     {"-2147483648", true, 0},
                                     {"2147483648", false, 10},
                                     {"-2147483649", false, 11},
                                     {"99999999999999999999999", false, 23},
                                     {"", false, 0},
                                     {"-", false, 1},
                                     {"007", false, 1},
                                     {"-01", false, 2},
                                     {"+1", false, 0},
                                     {"1 ", false, 1},
                                     {"1.0", false, 1},
                                     {"1e3", false, 1}});
}

TEST(CloudEventsTypes, TimesAreRfc3339) {
  expectChecks(model::checkTime, {{"2018-04-05T17:31:00Z", true, 0},
                                  {"2018-04-05t17:31:00z", true, 0},
                                  {"2018-04-05T17:31:00.123456789Z", true, 0},
                                  {"2018-04-05T17:31:00+02:00", true, 0},
                                  {"2018-04-05T17:31:00-11:30", true, 0},
                                  {"2016-12-31T23:59:60Z", true, 0},
                                  {"2024-02-29T00:00:00Z", true, 0},
                                  {"2023-02-29T00:00:00Z", false, 8},
                                  {"1900-02-29T00:00:00Z", false, 8},
                                  {"2018-13-05T17:31:00Z", false, 5},
                                  {"2018-04-31T17:31:00Z", false, 8},
                                  {"2018-04-05 17:31:00Z", false, 10},
                                  {"2018-04-05T24:00:00Z", false, 13},
                                  {"2018-04-05T17:60:00Z", false, 16},
                                  {"2018-04-05T17:31:00", false, 19},
                                  {"2018-04-05T17:31:00.Z", false, 20},
                                  {"2018-04-05T17:31:00+0200", false, 22},
                                  {"2018-04-05T17:31:00Zjunk", false, 20},
                                  {"18-04-05T17:31:00Z", false, 2},
                                  {"", false, 0}});
}

TEST(CloudEventsTypes, SourcesAreNonEmptyUriReferences) {
  expectChecks(model::checkUriReference,
               {{"/mycontext", true, 0},
                {"https://example.com/a?b=c#d", true, 0},
                {"urn:uuid:6e8bc430-9c3a-11d9-9669-0800200c9a66", true, 0},
                {"mailto:a@example.com", true, 0},
                {"a/b:c", true, 0},
                {"%C3%A9t%C3%A9", true, 0},
                {"orders", true, 0},
                {"", false, 0},
                {"/a b", false, 2},
                {"/a%2", false, 2},
                {"/a%zz", false, 2},
                {"1a:b", false, 0},
                {":b", false, 0},
                {"a\"b", false, 1},
                {"/\xc3\xa9", false, 1}});
}

TEST(CloudEventsTypes, Utf8AndControls) {
  expectChecks(model::checkUtf8, {{"plain", true, 0},
                                  {"Zo\xc3\xab", true, 0},
                                  {"\xf0\x9f\x98\x80", true, 0},
                                  {"a\xc0\xa0", false, 1},
                                  {"ab\xed\xa0\x80", false, 2},
                                  {"\x80", false, 0},
                                  {"a\xe2\x82", false, 1}});
  expectChecks(model::checkNoControls, {{"a b", true, 0},
                                        {"Zo\xc3\xab", true, 0},
                                        {"a\tb", false, 1},
                                        {"ab\x7f", false, 2},
                                        {"a\xc2\x85", false, 1},
                                        {"a\xc2\xa0", true, 0}});
}

TEST(CloudEventsTime, TheTimeOrderedLayoutGivesItsCreationTimeOthersNone) {
  char text[model::kTimeRoom];
  std::size_t size = model::writeTime(UUId(quillnote_ce_test::kTimed), text);
  EXPECT_EQ(std::string(text, size), quillnote_ce_test::kTimedText);
  EXPECT_TRUE(model::checkTime(text, size).ok);
  EXPECT_EQ(model::writeTime(UUId(quillnote_ce_test::kRandom), text), 0u);
  EXPECT_EQ(model::writeTime(UUId("00000000-00000-00000-0000"), text), 0u);
  EXPECT_EQ(model::writeTime(UUId("01A29FA3-0A44-731B-9777-5B3326C454F0"), text), 0u);
  // A freshly generated identifier's time is now, to the second.
  const UUId fresh;
  size = model::writeTime(fresh, text);
  ASSERT_EQ(size, 30u);
  EXPECT_TRUE(model::checkTime(text, size).ok);
  EXPECT_EQ(text[size - 1], 'Z');
}

TEST(CloudEventsDescribe, EachProblemInWords) {
  ce::Result repeated = model::refusal(ce::Attribute::Id, ce::Problem::Repeated);
  repeated.header = "CE-Id";
  ce::Result integer = model::refusal(ce::Attribute::Priority, ce::Problem::BadInteger, 1, 'x');
  integer.header = "ce-priority";
  ce::Result identifier = model::refusal(ce::Attribute::SessionId, ce::Problem::NotIdentifier);
  identifier.field = {RecordField::SessionId, CommonMessageProperties::InvalidCharacter, 3, 0};
  ce::Result other = model::refusal(ce::Attribute::Other, ce::Problem::BadName);
  other.header = "ce-Foo_Bar";
  ce::Result field = model::refusal(ce::Attribute::DeliveryMode, ce::Problem::BadField);
  field.field = {RecordField::DeliveryMode, CommonMessageProperties::ValueTooLong, 12, 0};
  const struct {
    ce::Result result;
    std::string sentence;
  } cases[] = {
      {ce::Result(), "the event is valid"},
      {repeated, "id (\"CE-Id\"): the attribute was given twice"},
      {integer,
       "priority (\"ce-priority\"): byte 0x78 ('x') at offset 1 does not fit a CloudEvents "
       "Integer (a '-' and decimal digits, no leading zero)"},
      {model::refusal(ce::Attribute::Source, ce::Problem::Missing),
       "source: the required attribute is missing"},
      {model::refusal(ce::Attribute::SpecVersion, ce::Problem::BadSpecVersion),
       "specversion: the version is not 1.0"},
      {identifier,
       "sessionid: the value is not an identifier in canonical form (session identifier: the "
       "text is not an identifier in canonical form from offset 3 on)"},
      {other, "attribute (\"ce-Foo_Bar\"): the name is not an attribute name (a-z and 0-9 only)"},
      {model::refusal(ce::Attribute::UserId, ce::Problem::BadEncoding, 4, '%'),
       "userid: byte 0x25 ('%') at offset 4 is not followed by two hexadecimal digits"},
      {model::refusal(ce::Attribute::UserId, ce::Problem::BadEncoding, 6, '"'),
       "userid: byte 0x22 ('\"') at offset 6 breaks the quoted value"},
      {model::refusal(ce::Attribute::UserId, ce::Problem::BadEncoding, 2, 0x0a),
       "userid: byte 0x0A at offset 2 is a control byte"},
      {model::refusal(ce::Attribute::Data, ce::Problem::BadEncoding, 2, '*'),
       "data: byte 0x2A ('*') at offset 2 is not Base64"},
      {model::refusal(ce::Attribute::Type, ce::Problem::BadUtf8, 5),
       "type: the value is not valid UTF-8 from offset 5 on"},
      {model::refusal(ce::Attribute::Time, ce::Problem::BadTime, 10),
       "time: the value is not an RFC 3339 timestamp from offset 10 on"},
      {model::refusal(ce::Attribute::Source, ce::Problem::BadUri, 2),
       "source: the value is not a non-empty URI-reference from offset 2 on"},
      {model::refusal(ce::Attribute::TargetTopic, ce::Problem::NotCarried, 3, 0x7f),
       "targettopic: byte 0x7F at offset 3 cannot be carried exactly by the binding"},
      {field, "deliverymode: " + quillnote::describe(field.field)},
      {model::refusal(ce::Attribute::None, ce::Problem::BadJson, 17),
       "event: the text is not a JSON event from offset 17 on"},
      {model::refusal(ce::Attribute::Priority, ce::Problem::BadType),
       "priority: the JSON type of the member is wrong for the attribute"},
      {model::refusal(ce::Attribute::Data, ce::Problem::Repeated),
       "data: the event has both data and data_base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sentence);
    EXPECT_EQ(ce::describe(c.result), c.sentence);
  }
  ce::Result empty = model::refusal(ce::Attribute::Type, ce::Problem::Missing);
  empty.header = "ce-type";
  EXPECT_EQ(ce::describe(empty), "type (\"ce-type\"): the required attribute is empty");
}

}  // namespace
