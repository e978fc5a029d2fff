// RecordReader: a whole record from key/value pairs in any order, what each add() answers, the
// fields that must come, the refusals finish() passes on, and `out` changed only on success.
#include <gtest/gtest.h>

#include <quillnote/fields.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>

#include "test_support.h"

#include <algorithm>
#include <boost/make_shared.hpp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../../tests/test_support.h"

namespace {

using quillnote_test::kV4;
using quillnote_test::kV7;
using Props = CommonMessageProperties;
using quillnote::HeaderSafe;
using quillnote::RecordField;
using quillnote::RecordReader;
using quillnote::ValidationResult;

// The identifier given for relatedToMessage; expectComplete looks for it on the placeholder that
// the record's link points to.
const char kRelated[] = "01a29fa3-0a44-731c-a489-ac8f59304816";

// Owns both texts, so the tests can copy, rotate and reverse lists of pairs without a key or value
// dangling.
struct Pair {
  std::string key, value;
};

// A complete record's pairs, in the printers' order.
std::vector<Pair> completePairs() {
  // The text values hold no '%', space or other byte that needs escaping, so a plain and a
  // header-safe reader take the same pairs alike; the test that leaves fields out relies on this.
  // They also differ from one another, so a value stored in the wrong field shows.
  return {{"messageId", kV7},
          {"messageType", "order.created"},
          {"priority", "2"},
          {"replyTopic", "event://replies"},
          {"targetTopic", "target://orders"},
          {"relatedToMessage", kRelated},
          {"sessionId", kV4},
          {"userId", "user.7"},
          {"deliveryMode", "-3"}};
}

// The ASSERT on the link stops this helper before a null pointer is dereferenced, but it returns
// only from here: the calling test carries on with the failure recorded.
void expectComplete(const Props& record) {
  EXPECT_EQ(record.getMessageId().getValue(), kV7);
  EXPECT_EQ(record.getMessageType(), "order.created");
  EXPECT_EQ(record.getPriority(), 2);
  EXPECT_EQ(record.getReplyTopic(), "event://replies");
  EXPECT_EQ(record.getTargetTopic(), "target://orders");
  ASSERT_TRUE(record.getRelatedToMessage());
  EXPECT_TRUE(quillnote::isPlaceholder(*record.getRelatedToMessage()));
  EXPECT_EQ(record.getRelatedToMessage()->getMessageId().getValue(), kRelated);
  EXPECT_EQ(record.getSessionId().getValue(), kV4);
  EXPECT_EQ(record.getUserId(), "user.7");
  EXPECT_EQ(static_cast<int>(record.getDeliveryMode()), -3);
}

// Passes explicit sizes, so the empty key reaches the reader as zero bytes and nothing depends on
// a terminator.
ValidationResult add(RecordReader& reader, const Pair& pair) {
  return reader.add(pair.key.data(), pair.key.size(), pair.value.data(), pair.value.size());
}

// Compares all four members, so that a refusal with the right code but the wrong offset or byte
// still fails a test.
bool same(const ValidationResult& a, const ValidationResult& b) {
  return a.field == b.field && a.code == b.code && a.offset == b.offset && a.byte == b.byte;
}

// Nine pairs, each rotation in both directions, make 18 orders.
TEST(RecordReader, BuildsTheRecordFromPairsInAnyOrder) {
  std::vector<Pair> pairs = completePairs();
  // Every rotation, each forwards and backwards, with keys of the transport's own among them.
  for (std::size_t rotation = 0; rotation < pairs.size(); ++rotation) {
    for (const bool backwards : {false, true}) {
      SCOPED_TRACE(std::to_string(rotation) + (backwards ? " backwards" : ""));
      std::vector<Pair> order = pairs;
      std::rotate(order.begin(), order.begin() + static_cast<long>(rotation), order.end());
      if (backwards) std::reverse(order.begin(), order.end());
      // Inserted after the rotation and reversal, so in each order the foreign key stands fourth,
      // between real fields, and the empty key comes last. Neither may set a bit or count as a
      // refusal.
      order.insert(order.begin() + 3, Pair{"Nats-Msg-Id", "x"});
      order.push_back(Pair{"", ""});
      // A new reader for each order keeps the outcome independent of what the previous order left
      // behind.
      RecordReader reader;
      for (const Pair& pair : order) {
        const ValidationResult result = add(reader, pair);
        EXPECT_TRUE(result.ok()) << pair.key << ": " << quillnote::describe(result);
        // For a transport's own key both sides are None; for a record's key, add() has to fill in
        // the field itself after setField succeeds.
        const RecordField field = quillnote::fieldFromKey(pair.key.data(), pair.key.size());
        EXPECT_EQ(result.field, field) << pair.key;
      }
      Props out = quillnote::emptyRecord();
      EXPECT_TRUE(same(reader.finish(out), {RecordField::None, Props::NoError, 0, 0}));
      expectComplete(out);
    }
  }
}

// Leaves out one pair at a time, with both kinds of reader: a missing required field must refuse
// the record and leave `out` alone, a missing optional one must come out empty.
TEST(RecordReader, LeavesOutTextsAndLinkEmptyAndRequiresTheRest) {
  const std::vector<Pair> pairs = completePairs();
  for (std::size_t left = 0; left < pairs.size(); ++left) {
    SCOPED_TRACE(pairs[left].key);
    for (const bool headerSafe : {false, true}) {
      RecordReader plain;
      RecordReader safe{HeaderSafe()};
      RecordReader& reader = headerSafe ? safe : plain;
      for (std::size_t i = 0; i < pairs.size(); ++i) {
        if (i != left) {
          ASSERT_TRUE(add(reader, pairs[i]).ok());
        }
      }
      Props out = quillnote_test::addressedRecord();
      // The copy taken before finish() is what a refused record is compared with.
      const Props before = out;
      const ValidationResult result = reader.finish(out);
      const RecordField field =
          quillnote::fieldFromKey(pairs[left].key.data(), pairs[left].key.size());
      // Spelled out here instead of taken from the reader's own list, so a change to the required
      // fields there fails this test.
      const bool required = field == RecordField::MessageId || field == RecordField::SessionId ||
                            field == RecordField::Priority || field == RecordField::DeliveryMode;
      if (required) {
        EXPECT_TRUE(same(result, {field, Props::FieldMissing, 0, 0}));
        EXPECT_EQ(out, before);
        continue;
      }
      ASSERT_TRUE(result.ok());
      if (field == RecordField::RelatedToMessage) {
        EXPECT_FALSE(out.getRelatedToMessage());
      }
      // Runs parallel to textFields: entry t of one belongs to entry t of the other, so both must
      // be reordered together.
      const std::string* texts[] = {&out.getMessageType(), &out.getReplyTopic(),
                                    &out.getTargetTopic(), &out.getUserId()};
      const RecordField textFields[] = {RecordField::MessageType, RecordField::ReplyTopic,
                                        RecordField::TargetTopic, RecordField::UserId};
      for (std::size_t t = 0; t < 4; ++t) {
        if (textFields[t] == field) {
          EXPECT_EQ(*texts[t], "");
        }
      }
    }
  }
  // Only the four required fields: the rest empty, no link; the identifiers are the ones given.
  RecordReader reader;
  for (const char* key : {"messageId", "priority", "sessionId", "deliveryMode"}) {
    for (const Pair& pair : pairs) {
      if (pair.key == key) {
        ASSERT_TRUE(add(reader, pair).ok());
      }
    }
  }
  Props out = quillnote_test::addressedRecord();
  ASSERT_TRUE(reader.finish(out).ok());
  Props expected(UUId(std::string(kV7)), UUId(std::string(kV4)), "", "");
  expected.setPriority(2);
  expected.setDeliveryMode(static_cast<Props::DeliveryMode>(-3));
  EXPECT_EQ(out, expected);
  // The first missing field in the printers' order is the one named.
  RecordReader none;
  // All four required fields are missing here, and the search stops at the first of them.
  EXPECT_TRUE(same(none.finish(out), {RecordField::MessageId, Props::FieldMissing, 0, 0}));
  EXPECT_EQ(out, expected);
}

TEST(RecordReader, RefusesRepeatsAndBadValuesAndFinishPassesTheFirstRefusalOn) {
  const std::vector<Pair> pairs = completePairs();
  for (const Pair& repeated : pairs) {
    SCOPED_TRACE(repeated.key);
    RecordReader reader;
    for (const Pair& pair : pairs) ASSERT_TRUE(add(reader, pair).ok());
    const RecordField field = quillnote::fieldFromKey(repeated.key.data(), repeated.key.size());
    // Given twice is refused whatever the second value, the same one included.
    EXPECT_TRUE(same(add(reader, repeated), {field, Props::FieldRepeated, 0, 0}));
    // "garbage" is no valid priority, yet the answer is still FieldRepeated: the reader looks at
    // the field's bit before it hands the value to setField.
    EXPECT_TRUE(same(add(reader, {repeated.key, "garbage"}), {field, Props::FieldRepeated, 0, 0}));
    Props out = quillnote::emptyRecord();
    // Every required field was given, but a recorded refusal outranks completeness.
    EXPECT_TRUE(same(reader.finish(out), {field, Props::FieldRepeated, 0, 0}));
    EXPECT_EQ(out, quillnote::emptyRecord());
  }
  // A value refused: setField's answer, the field stays absent, the first refusal wins.
  RecordReader reader;
  const ValidationResult badPriority = add(reader, {"priority", "abc"});
  EXPECT_TRUE(same(badPriority, {RecordField::Priority, Props::InvalidCharacter, 0, 'a'}));
  // The caller gets this second refusal as its answer, while the reader goes on holding the one
  // for priority.
  EXPECT_TRUE(same(add(reader, {"sessionId", "x"}),
                   {RecordField::SessionId, Props::InvalidCharacter, 0, 'x'}));
  // Priority and sessionId are accepted now because a refused value never set their bits;
  // otherwise both would come back as FieldRepeated.
  for (const Pair& pair : pairs) EXPECT_TRUE(add(reader, pair).ok()) << pair.key;
  Props out = quillnote::emptyRecord();
  EXPECT_TRUE(same(reader.finish(out), badPriority));
  EXPECT_EQ(out, quillnote::emptyRecord());
  // A field known by number that is none is refused as setField refuses it.
  EXPECT_TRUE(same(reader.add(RecordField::None, "1", 1),
                   {RecordField::None, Props::InvalidCharacter, 0, 0}));
  // The range test comes before the field number is used as a shift count, so a number outside the
  // fields never reaches the bits.
  EXPECT_TRUE(same(reader.add(static_cast<RecordField>(10), "1", 1),
                   {static_cast<RecordField>(10), Props::InvalidCharacter, 0, 0}));
  // finish() emptied the reader before: after this refusal it is empty again, and a complete
  // record goes through.
  EXPECT_FALSE(reader.finish(out).ok());
  for (const Pair& pair : pairs) ASSERT_TRUE(add(reader, pair).ok()) << pair.key;
  ASSERT_TRUE(reader.finish(out).ok());
  expectComplete(out);
  // And what it left is not carried into the next record.
  RecordReader& again = reader;
  // Succeeds only if the last finish() cleared the bits, since messageId was given for that record
  // too. The 36 is the length of a UUID's text.
  ASSERT_TRUE(again.add(RecordField::MessageId, kV4, 36).ok());
  EXPECT_TRUE(same(again.finish(out), {RecordField::Priority, Props::FieldMissing, 0, 0}));
  expectComplete(out);
}

TEST(RecordReader, ReadsHeaderSafeValuesInThatFormOnly) {
  // "%31" decodes to 3 * 16 + 1 = 49, the digit '1'. "%C3%ab" mixes upper and lower case
  // hexadecimal digits. The checks on the plain reader pick pairs by index, so the order matters.
  const Pair pairs[] = {{"messageId", kV7},    {"priority", "%31"},    {"sessionId", kV4},
                        {"deliveryMode", "0"}, {"userId", "Zo%C3%ab"}, {"targetTopic", "t%20%25"}};
  RecordReader safe{HeaderSafe()};
  for (const Pair& pair : pairs) ASSERT_TRUE(add(safe, pair).ok()) << pair.key;
  Props out = quillnote::emptyRecord();
  // Also empties the reader, which lets the last check offer userId to it again without meeting
  // FieldRepeated.
  ASSERT_TRUE(safe.finish(out).ok());
  EXPECT_EQ(out.getPriority(), 1);
  EXPECT_EQ(out.getUserId(), "Zo\xc3\xab");
  // Decoding makes a single pass: the '%' that "%25" yields is output and is not read as the start
  // of another escape.
  EXPECT_EQ(out.getTargetTopic(), "t %");
  // The plain reader keeps the text as it came, and refuses an escaped number.
  RecordReader plain;
  EXPECT_TRUE(same(add(plain, pairs[1]), {RecordField::Priority, Props::InvalidCharacter, 0, '%'}));
  EXPECT_TRUE(add(plain, pairs[4]).ok());
  // A header-safe reader refuses a raw byte the transport should not have let through.
  EXPECT_TRUE(
      same(add(safe, {"userId", "a b"}), {RecordField::UserId, Props::InvalidCharacter, 1, ' '}));
}

TEST(RecordReader, NewCodesAreNamedAndWorded) {
  EXPECT_STREQ(quillnote::errorCodeName(Props::FieldMissing), "FieldMissing");
  EXPECT_STREQ(quillnote::errorCodeName(Props::FieldRepeated), "FieldRepeated");
  // Pins the numbers as well as the names, so renumbering the codes fails here.
  EXPECT_EQ(static_cast<int>(Props::FieldMissing), 6);
  EXPECT_EQ(static_cast<int>(Props::FieldRepeated), 7);
  EXPECT_STREQ(quillnote::errorCodeName(static_cast<Props::ErrorCode>(11)), "UnknownErrorCode");
  // The wording joins the field's name and the code's meaning; the zero offset and byte leave no
  // trace in it.
  EXPECT_EQ(quillnote::describe({RecordField::SessionId, Props::FieldMissing, 0, 0}),
            "session identifier: the field is missing");
  EXPECT_EQ(quillnote::describe({RecordField::Priority, Props::FieldRepeated, 0, 0}),
            "priority: the field was given twice");
  EXPECT_EQ(quillnote::describe({RecordField::UserId, Props::FieldRepeated, 0, 0}),
            "user: the field was given twice");
  EXPECT_EQ(quillnote::describe({RecordField::RelatedToMessage, Props::FieldRepeated, 0, 0}),
            "related message: the field was given twice");
}

}  // namespace

namespace {

// A refused record leaves nothing behind: the next one, given only the fields it must have,
// has none of the refused one's texts or link, in either form.
TEST(RecordReader, ARefusedRecordLeavesNothingToTheNext) {
  const auto refuseThenReadTheRequiredOnly = [](RecordReader& reader) {
    for (const Pair& pair : completePairs()) ASSERT_TRUE(add(reader, pair).ok()) << pair.key;
    ASSERT_FALSE(add(reader, {"priority", "1"}).ok());  // given twice: the record is refused
    Props out = quillnote::emptyRecord();
    ASSERT_FALSE(reader.finish(out).ok());
    for (const Pair& pair : completePairs()) {
      if (pair.key == "messageId" || pair.key == "priority" || pair.key == "sessionId" ||
          pair.key == "deliveryMode") {
        ASSERT_TRUE(add(reader, pair).ok()) << pair.key;
      }
    }
    ASSERT_TRUE(reader.finish(out).ok());
    EXPECT_EQ(out.getMessageType(), "");
    EXPECT_EQ(out.getTargetTopic(), "");
    EXPECT_EQ(out.getReplyTopic(), "");
    EXPECT_EQ(out.getUserId(), "");
    EXPECT_FALSE(out.getRelatedToMessage());
  };
  RecordReader plain;
  refuseThenReadTheRequiredOnly(plain);
  RecordReader headerSafe{HeaderSafe()};
  refuseThenReadTheRequiredOnly(headerSafe);
}

}  // namespace
