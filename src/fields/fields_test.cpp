// The fields by key: the keys both ways, forEachField out and setField in.
#include <gtest/gtest.h>

#include <quillnote/fields.h>
#include <quillnote/message.h>
#include <quillnote/printing.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "test_support.h"

namespace {

using quillnote_test::kV4;
using quillnote_test::kV7;
using Props = CommonMessageProperties;
using quillnote::RecordField;
using quillnote::ValidationResult;

// 36 characters in the 8-4-4-4-12 layout with no version digit set; setField is expected to take
// it like any other canonical identifier.
const char kNil[] = "00000000-0000-0000-0000-000000000000";
// 25 characters in groups of 8, 5, 5 and 4, so not the canonical layout. It is accepted as one
// exact text: the identifier test changes its last digit to 1 and expects a refusal.
const char kNullId[] = "00000000-00000-00000-0000";

struct KeyCase {
  RecordField field;
  const char* key;
};
// The order matters and is not the order of the enumerator values: fromPrinted walks this table to
// know which key comes next in the printed line, and the forEachField test relies on Priority
// standing at index 2 and DeliveryMode at index 8. RecordField::None has no entry because it has
// no key.
const KeyCase kKeys[] = {
    {RecordField::MessageId, "messageId"},
    {RecordField::MessageType, "messageType"},
    {RecordField::Priority, "priority"},
    {RecordField::ReplyTopic, "replyTopic"},
    {RecordField::TargetTopic, "targetTopic"},
    {RecordField::RelatedToMessage, "relatedToMessage"},
    {RecordField::SessionId, "sessionId"},
    {RecordField::UserId, "userId"},
    {RecordField::DeliveryMode, "deliveryMode"},
};

using Visited = std::vector<std::pair<RecordField, std::string>>;

// Works for a record and for a whole Quillnote alike. Each text is copied by pointer and size
// inside the callback, so embedded NULs survive and nothing depends on the pointer after the call
// returns.
template <class Fields>
Visited visit(const Fields& fields) {
  Visited seen;
  quillnote::forEachField(fields, [&seen](RecordField field, const char* data, std::size_t size) {
    seen.emplace_back(field, std::string(data, size));
  });
  return seen;
}

// The printed line's fields, "key=value" with the quotes taken off and none written as empty:
// what forEachField must give, in the same order.
Visited fromPrinted(const std::string& line, const std::string& head) {
  // `at` stands at the start of a key on each round. For "priority=12, replyTopic=" it moves 9
  // bytes to the 1, finds the comma 2 bytes on, and then skips ", " to land on the r.
  Visited fields;
  std::size_t at = head.size();
  for (const KeyCase& c : kKeys) {
    const std::string key = std::string(c.key) + "=";
    EXPECT_EQ(line.compare(at, key.size(), key), 0) << line.substr(at);
    at += key.size();
    std::string value;
    if (line[at] == '"') {
      // The next quote is taken as the closing one, with no regard for escapes, so this reading
      // suits only records whose texts hold no quote. Commas and braces inside the quotes do no
      // harm.
      const std::size_t close = line.find('"', at + 1);
      value = line.substr(at + 1, close - at - 1);
      at = close + 1;
    } else {
      // A bare value runs to the comma before the next key or, for the last field, to the closing
      // brace.
      const std::size_t stop = line.find_first_of(",}", at);
      value = line.substr(at, stop - at);
      at = stop;
      if (value == "none") value.clear();
    }
    fields.emplace_back(c.field, value);
    // After the last field this steps beyond the closing brace, but the loop has ended and `at` is
    // not read again.
    at += 2;  // ", "
  }
  return fields;
}

// One call of setField and what it must report. `text` is a std::string so that a case can hold
// NUL bytes and an exact length. On ValueTooLong `offset` carries the size of the whole text, not
// a position, and `byte` is 0; on success both are 0.
struct SetCase {
  const char* name;
  RecordField field;
  std::string text;
  Props::ErrorCode code;
  std::size_t offset;
  unsigned char byte;
};

// Every refusal leaves the record exactly as it was; an acceptance is checked by `stored`, which
// gets the record and a copy of it from before.
void checkSet(const SetCase& c,
              const std::function<void(const Props& record, Props before)>& stored) {
  SCOPED_TRACE(c.name);
  CommonMessageProperties record = quillnote_test::addressedRecord();
  // The record starts with a link, so a text that clears or replaces the link makes a visible
  // difference.
  record.setRelatedToMessage(boost::make_shared<Quillnote>(Props()));
  const CommonMessageProperties before = record;
  const ValidationResult result =
      quillnote::setField(record, c.field, c.text.data(), c.text.size());
  EXPECT_EQ(result.code, c.code);
  EXPECT_EQ(result.offset, c.offset);
  EXPECT_EQ(result.byte, c.byte);
  // `stored` is called for accepted texts alone, which is why the cases that expect a refusal may
  // pass nullptr: calling the empty std::function would throw. It receives `before` by value and
  // can turn it into the expected record without touching the original.
  if (c.code == Props::NoError) {
    EXPECT_EQ(result.field, RecordField::None);
    stored(record, before);
  } else {
    // The refusal names the field exactly as it was passed in, even when the value is no field at
    // all, such as 1000.
    EXPECT_EQ(result.field, c.field);
    EXPECT_EQ(record, before);
  }
}

TEST(FieldKeys, NameEveryFieldBothWays) {
  // The first five keep the numbers validate() has always reported.
  EXPECT_EQ(static_cast<int>(RecordField::None), 0);
  EXPECT_EQ(static_cast<int>(RecordField::MessageType), 1);
  EXPECT_EQ(static_cast<int>(RecordField::TargetTopic), 2);
  EXPECT_EQ(static_cast<int>(RecordField::ReplyTopic), 3);
  EXPECT_EQ(static_cast<int>(RecordField::Priority), 4);
  for (const KeyCase& c : kKeys) {
    SCOPED_TRACE(c.key);
    EXPECT_STREQ(quillnote::fieldKey(c.field), c.key);
    // The key inside a larger buffer, not terminated: only its own bytes are read.
    const std::string buffer = std::string("xx") + c.key + "yy";
    // The pointer skips "xx" and the length stops before "yy". A lookup that searched for a
    // terminator would see "messageIdyy" and find nothing.
    EXPECT_EQ(quillnote::fieldFromKey(buffer.data() + 2, std::strlen(c.key)), c.field);
    EXPECT_STRNE(quillnote::fieldName(c.field), "no field");
  }
  EXPECT_STREQ(quillnote::fieldKey(RecordField::None), "");
  // The nine fields are numbered 1 to 9, so 10 is the first value past the end and -1 lies below
  // None; both get the empty key rather than a read outside a table.
  EXPECT_STREQ(quillnote::fieldKey(static_cast<RecordField>(10)), "");
  EXPECT_STREQ(quillnote::fieldKey(static_cast<RecordField>(-1)), "");
}

TEST(FieldKeys, AnyOtherBytesAreNoField) {
  // Near misses of one key: other case, a space on either side, one letter short, one too many.
  // The entry with "\0" is built with its length of 10, since the constructor without a length
  // would stop at the NUL and give the correct key.
  const std::string other[] = {
      "",           "MessageId", "messageid",  "messageId ",
      " messageId", "messageI",  "messageIdd", std::string("messageId\0", 10),
      "message_id", "payload",   "none",       std::string(1 << 20, 'm')};
  for (const std::string& key : other) {
    // Cut to 20 bytes so that a failure does not print the key of a MiB.
    SCOPED_TRACE(key.substr(0, 20));
    EXPECT_EQ(quillnote::fieldFromKey(key.data(), key.size()), RecordField::None);
  }
  EXPECT_EQ(quillnote::fieldFromKey(nullptr, 0), RecordField::None);
  // No key is one byte long, so each single byte, NUL and the high ones included, must miss.
  for (int value = 0; value < 256; ++value) {
    const char byte = static_cast<char>(value);
    EXPECT_EQ(quillnote::fieldFromKey(&byte, 1), RecordField::None);
  }
}

TEST(ForEachField, GivesEveryFieldInThePrintersOrder) {
  struct Case {
    const char* name;
    int priority;
    int deliveryMode;
    bool related;
  };
  // The numbers go far outside the valid priorities 0, 1 and 2, because giving fields out does not
  // validate them. INT_MIN is the longest, 11 characters with its sign.
  const Case cases[] = {
      {"plain", 1, 0, false},
      {"related, numbers of several digits", 12, 7, true},
      {"negative numbers", -3, -45, true},
      {"the extremes", INT_MIN, INT_MAX, false},
      {"the other extremes", INT_MAX, INT_MIN, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommonMessageProperties record = quillnote_test::addressedRecord();
    record.setPriority(c.priority);
    record.setDeliveryMode(static_cast<Props::DeliveryMode>(c.deliveryMode));
    if (c.related) record.setRelatedToMessage(boost::make_shared<Quillnote>(Props()));
    std::ostringstream printed;
    printed << record;
    const Visited seen = visit(record);
    EXPECT_EQ(seen, fromPrinted(printed.str(), "CommonMessageProperties{"));
    // The printer and forEachField could share a mistake in writing numbers, so the digits are
    // also compared with std::to_string.
    EXPECT_EQ(seen[2].second, std::to_string(c.priority));
    EXPECT_EQ(seen[8].second, std::to_string(c.deliveryMode));
    // The overload for a whole message must give the same fields in the same order as the record
    // it was built from.
    const Quillnote message(record);
    EXPECT_EQ(visit(message), seen);
  }
}

// What forEachField gives out, setField takes back in: a received record filled from the visited
// texts equals the source, but for the related message, which comes back as a placeholder equal
// to it.
TEST(ForEachField, SetFieldReadsItBack) {
  CommonMessageProperties source = quillnote_test::addressedRecord();
  source.setPriority(-17);
  source.setDeliveryMode(static_cast<Props::DeliveryMode>(3));
  const auto related = boost::make_shared<Quillnote>(Props());
  source.setRelatedToMessage(related);
  // Starts with empty identifiers and texts, so the final comparison holds only if the visit
  // really delivered the source's values.
  CommonMessageProperties received(UUId(std::string()), UUId(std::string()), "", "");
  quillnote::forEachField(
      source, [&received](RecordField field, const char* data, std::size_t size) {
        const ValidationResult result = quillnote::setField(received, field, data, size);
        EXPECT_TRUE(result.ok()) << quillnote::describe(result);
      });
  // An ASSERT, as the next lines dereference the pointer.
  ASSERT_TRUE(received.getRelatedToMessage());
  EXPECT_TRUE(quillnote::isPlaceholder(*received.getRelatedToMessage()));
  EXPECT_TRUE(*received.getRelatedToMessage() == *related);
  // With the original link back in place, the last comparison judges the other eight fields.
  received.setRelatedToMessage(related);
  EXPECT_EQ(received, source);
}

TEST(SetField, ReadsNumbersInDecimal) {
  const std::string manyZeros(1 << 20, '0');
  // `value` is the number expected in the record and is looked at for accepted texts only; the
  // refused cases leave it 0.
  struct NumberCase {
    SetCase set;
    long long value;
  };
  const auto ok = Props::NoError;
  const auto bad = Props::InvalidCharacter;
  // Three kinds of refusal. No digits at all is EmptyValue at offset 0, a lone minus included. A
  // stray byte is InvalidCharacter at its own offset, and it wins over size: 20 nines and an x
  // report the x at 20. Digits out of range are ValueTooLong with the text's full size, so
  // "-2147483649" gives 11. Leading zeros never count towards the range.
  const NumberCase cases[] = {
      {{"zero", RecordField::Priority, "0", ok, 0, 0}, 0},
      {{"two", RecordField::Priority, "2", ok, 0, 0}, 2},
      {{"stored as given, though invalid", RecordField::Priority, "7", ok, 0, 0}, 7},
      {{"minus zero", RecordField::Priority, "-0", ok, 0, 0}, 0},
      {{"leading zeros", RecordField::Priority, "007", ok, 0, 0}, 7},
      {{"a MiB of zeros", RecordField::Priority, manyZeros, ok, 0, 0}, 0},
      {{"a MiB of zeros, then 1", RecordField::Priority, manyZeros + "1", ok, 0, 0}, 1},
      {{"largest", RecordField::Priority, "2147483647", ok, 0, 0}, INT_MAX},
      {{"smallest", RecordField::Priority, "-2147483648", ok, 0, 0}, INT_MIN},
      {{"zeros before the largest", RecordField::Priority, "-0002147483648", ok, 0, 0}, INT_MIN},
      {{"delivery mode", RecordField::DeliveryMode, "42", ok, 0, 0}, 42},
      {{"negative delivery mode", RecordField::DeliveryMode, "-2147483648", ok, 0, 0}, INT_MIN},
      {{"empty", RecordField::Priority, "", Props::EmptyValue, 0, 0}, 0},
      {{"lone minus", RecordField::Priority, "-", Props::EmptyValue, 0, 0}, 0},
      {{"lone minus, delivery mode", RecordField::DeliveryMode, "-", Props::EmptyValue, 0, 0}, 0},
      {{"one past the largest", RecordField::Priority, "2147483648", Props::ValueTooLong, 10, 0},
       0},
      {{"one past the smallest", RecordField::Priority, "-2147483649", Props::ValueTooLong, 11, 0},
       0},
      {{"past 64 bits", RecordField::Priority, "18446744073709551616", Props::ValueTooLong, 20, 0},
       0},
      {{"past 64 bits, delivery mode", RecordField::DeliveryMode, "99999999999999999999999",
        Props::ValueTooLong, 23, 0},
       0},
      {{"plus", RecordField::Priority, "+1", bad, 0, '+'}, 0},
      {{"leading space", RecordField::Priority, " 1", bad, 0, ' '}, 0},
      {{"trailing space", RecordField::Priority, "1 ", bad, 1, ' '}, 0},
      {{"two minus signs", RecordField::Priority, "--1", bad, 1, '-'}, 0},
      {{"minus after digits", RecordField::Priority, "1-", bad, 1, '-'}, 0},
      {{"hexadecimal", RecordField::DeliveryMode, "0x10", bad, 1, 'x'}, 0},
      {{"NUL", RecordField::Priority, std::string("1\0", 2), bad, 1, 0}, 0},
      {{"high byte", RecordField::Priority, "1\xff", bad, 1, 0xff}, 0},
      {{"stray byte after too many digits", RecordField::Priority, "99999999999999999999x", bad, 20,
        'x'},
       0},
  };
  for (const NumberCase& c : cases) {
    checkSet(c.set, [&](const Props& record, Props before) {
      // The expected record is the old one with this single field changed, so the comparison also
      // catches a write to any other field.
      if (c.set.field == RecordField::Priority) {
        before.setPriority(static_cast<int>(c.value));
      } else {
        before.setDeliveryMode(static_cast<Props::DeliveryMode>(c.value));
      }
      EXPECT_EQ(record, before);
    });
  }
  // Every byte value alone: the ten digits are numbers, every other byte is refused at 0 (and
  // '-' has no digits).
  for (int value = 0; value < 256; ++value) {
    const std::string text(1, static_cast<char>(value));
    const bool digit = value >= '0' && value <= '9';
    // A lone '-' is a legal start with nothing after it, hence EmptyValue and no byte to report;
    // the other non-digits are named in the result.
    const Props::ErrorCode code = digit          ? Props::NoError
                                  : value == '-' ? Props::EmptyValue
                                                 : Props::InvalidCharacter;
    const unsigned char byte = digit || value == '-' ? 0 : static_cast<unsigned char>(value);
    // The lambda runs for the ten digits alone: '7' has the value 55, and 55 - 48 gives the
    // priority 7.
    checkSet(
        {"one byte", RecordField::Priority, text, code, 0, byte},
        [&](const Props& record, const Props&) { EXPECT_EQ(record.getPriority(), value - '0'); });
  }
}

TEST(SetField, StoresTextsAsGiven) {
  std::string every;
  // Begins with NUL, so code that treated the text as a C string would store an empty one.
  for (int value = 0; value < 256; ++value) every += static_cast<char>(value);
  const std::string big(1 << 20, 't');
  for (const RecordField field : {RecordField::MessageType, RecordField::TargetTopic,
                                  RecordField::ReplyTopic, RecordField::UserId}) {
    for (const std::string& text : {std::string(), every, big, std::string("a b")}) {
      checkSet({quillnote::fieldKey(field), field, text, Props::NoError, 0, 0},
               [&](const Props& record, Props before) {
                 switch (field) {
                   case RecordField::MessageType:
                     before.setMessageType(text);
                     break;
                   case RecordField::TargetTopic:
                     before.setTargetTopic(text);
                     break;
                   case RecordField::ReplyTopic:
                     before.setReplyTopic(text);
                     break;
                   // UserId, the one field of the list above without a case of its own.
                   default:
                     before.setUserId(text);
                 }
                 EXPECT_EQ(record, before);
               });
    }
  }
  // A null pointer with no bytes is the empty text.
  CommonMessageProperties record = quillnote_test::addressedRecord();
  EXPECT_TRUE(quillnote::setField(record, RecordField::UserId, nullptr, 0).ok());
  EXPECT_EQ(record.getUserId(), "");
  // The same null pointer with no bytes is refused for a number, which needs at least one digit.
  EXPECT_EQ(quillnote::setField(record, RecordField::Priority, nullptr, 0).code, Props::EmptyValue);
}

TEST(SetField, TakesOnlyIdentifiersThatPassTheCheck) {
  const auto ok = Props::NoError;
  const auto bad = Props::InvalidCharacter;
  std::string upper = kV7;
  upper[3] = 'A';
  std::vector<SetCase> cases;
  // An identifier field and a link apply the same check to a non-empty text, so each case is run
  // for all three fields.
  for (const RecordField field :
       {RecordField::MessageId, RecordField::SessionId, RecordField::RelatedToMessage}) {
    // Texts over 36 bytes are refused by size before their content matters: the braced one reports
    // 36 + 2 = 38. Up to 36 bytes the offset is that of the first byte that breaks the canonical
    // form, and a text that ends early reports its end, 35, with byte 0. The altered null
    // identifier is judged as a canonical one: offset 13 should hold a hyphen and holds '0'.
    const std::vector<SetCase> some = {
        {"version 7", field, kV7, ok, 0, 0},
        {"version 4", field, kV4, ok, 0, 0},
        {"all zero", field, kNil, ok, 0, 0},
        {"null identifier", field, kNullId, ok, 0, 0},
        {"uppercase", field, upper, bad, 3, 'A'},
        {"hyphen missing", field, std::string(kV7).replace(8, 1, "0"), bad, 8, '0'},
        {"hyphen moved", field, "01a29fa-30a44-731b-9777-5b3326c454f0", bad, 7, '-'},
        {"braced", field, std::string("{") + kV7 + "}", Props::ValueTooLong, 38, 0},
        {"one byte more", field, std::string(kV7) + "0", Props::ValueTooLong, 37, 0},
        {"a MiB", field, std::string(1 << 20, 'a'), Props::ValueTooLong, 1 << 20, 0},
        {"a correct start that ends early", field, std::string(kV7, 35), bad, 35, 0},
        {"null identifier, one byte off", field, "00000000-00000-00000-0001", bad, 13, '0'},
        {"space", field, std::string(kV7).replace(0, 1, " "), bad, 0, ' '},
    };
    cases.insert(cases.end(), some.begin(), some.end());
  }
  for (const SetCase& c : cases) {
    checkSet(c, [&](const Props& record, Props before) {
      if (c.field == RecordField::MessageId) {
        before.setMessageId(UUId(c.text));
        EXPECT_EQ(record, before);
      } else if (c.field == RecordField::SessionId) {
        before.setSessionId(UUId(c.text));
        EXPECT_EQ(record, before);
      } else {
        // A link is stored as a new placeholder message carrying the identifier, so its contents
        // are checked first and the same pointer is then put into the expected record.
        const boost::shared_ptr<Quillnote> related = record.getRelatedToMessage();
        ASSERT_TRUE(related);
        EXPECT_TRUE(quillnote::isPlaceholder(*related));
        EXPECT_EQ(related->getMessageId().getValue(), c.text);
        EXPECT_EQ(related.use_count(), 2);  // the record's reference and ours
        before.setRelatedToMessage(related);
        EXPECT_EQ(record, before);
      }
    });
  }
  // The empty text: no identifier, but no link.
  checkSet({"empty identifier", RecordField::MessageId, "", Props::EmptyValue, 0, 0}, nullptr);
  checkSet({"empty session", RecordField::SessionId, "", Props::EmptyValue, 0, 0}, nullptr);
  checkSet({"empty link", RecordField::RelatedToMessage, "", ok, 0, 0},
           [](const Props& record, Props before) {
             // The starting record had a link; the empty text must remove it and change nothing
             // else.
             before.setRelatedToMessage(nullptr);
             EXPECT_EQ(record, before);
           });
}

TEST(SetField, RefusesWhatIsNoField) {
  // "1" would do as a number or as a text, so the refusal can come only from the field value.
  for (const RecordField field : {RecordField::None, static_cast<RecordField>(10),
                                  static_cast<RecordField>(-1), static_cast<RecordField>(1000)}) {
    checkSet({"no field", field, "1", Props::InvalidCharacter, 0, 0}, nullptr);
  }
}

TEST(SetField, DescribesWhatItRefuses) {
  struct Case {
    ValidationResult result;
    const char* sentence;
  };
  // The sentence depends on the field as well as the code. For a number the stray byte is shown,
  // for an identifier just the offset, and for ValueTooLong the offset is printed as a size in
  // bytes. A field value outside the enumeration reads like None.
  const Case cases[] = {
      {{RecordField::Priority, Props::InvalidCharacter, 1, 'x'},
       "priority: byte 0x78 ('x') at offset 1 is not a decimal digit"},
      {{RecordField::DeliveryMode, Props::InvalidCharacter, 0, ' '},
       "delivery mode: byte 0x20 (space) at offset 0 is not a decimal digit"},
      {{RecordField::Priority, Props::EmptyValue, 0, 0}, "priority: the text has no digits"},
      {{RecordField::DeliveryMode, Props::ValueTooLong, 20, 0},
       "delivery mode: the number does not fit in 32 bits (20 bytes)"},
      {{RecordField::SessionId, Props::InvalidCharacter, 3, 'A'},
       "session identifier: the text is not an identifier in canonical form from offset 3 on"},
      {{RecordField::MessageId, Props::ValueTooLong, 38, 0},
       "message identifier: the text is longer than 36 bytes (38 bytes)"},
      {{RecordField::RelatedToMessage, Props::EmptyValue, 0, 0},
       "related message: the text is empty where a value is required"},
      {{RecordField::None, Props::InvalidCharacter, 0, 0},
       "no field: the key names no field of a record"},
      {{static_cast<RecordField>(12), Props::InvalidCharacter, 0, 0},
       "no field: the key names no field of a record"},
      {{RecordField::Priority, Props::InvalidPriority, 0, 0},
       "priority: the priority is not 0, 1 or 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(quillnote::describe(c.result), c.sentence);
  }
}

}  // namespace
