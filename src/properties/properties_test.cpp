/*
 * Checks the property record as a value: what each constructor stores, which identifiers it gets,
 * how copying, assignment, setters and equality treat its fields, and when it lets go of its
 * related message. Records are built directly or copied from a shared sample, then read back
 * through the getters. Identifier checks rely on construction order, since later records must
 * carry greater identifiers. Ownership checks count the holders of a shared message, or watch a
 * flag tied to its payload.
 */
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/uuid.h>

#include <chrono>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using quillnote_test::addressedRecord;

TEST(PropertyRecord, DefaultHasEmptyTextsDefaultsAndTwoDistinctIdentifiers) {
  const CommonMessageProperties record;
  EXPECT_TRUE(record.getMessageType().empty());
  EXPECT_TRUE(record.getReplyTopic().empty());
  EXPECT_TRUE(record.getTargetTopic().empty());
  EXPECT_TRUE(record.getUserId().empty());
  EXPECT_EQ(record.getPriority(), 1);
  EXPECT_EQ(record.getDeliveryMode(), CommonMessageProperties::DefaultDelivery);
  EXPECT_EQ(static_cast<int>(record.getDeliveryMode()), 0);
  EXPECT_FALSE(record.getRelatedToMessage());
  EXPECT_NE(record.getMessageId(), record.getSessionId());
}

// Each argument is a different letter, so two swapped texts show up at once. The parameters take
// the target before the type, while the member initialisers run type, reply, target, which makes
// such a swap easy to introduce.
TEST(PropertyRecord, ConstructorsStoreTheirArgumentsInOrder) {
  const CommonMessageProperties two("T", "X");
  EXPECT_EQ(two.getTargetTopic(), "T");
  EXPECT_EQ(two.getMessageType(), "X");
  EXPECT_TRUE(two.getReplyTopic().empty());
  EXPECT_TRUE(two.getUserId().empty());

  const CommonMessageProperties three("T", "X", "R");
  EXPECT_EQ(three.getReplyTopic(), "R");
  EXPECT_TRUE(three.getUserId().empty());

  const CommonMessageProperties four("T", "X", "R", "U");
  EXPECT_EQ(four.getTargetTopic(), "T");
  EXPECT_EQ(four.getMessageType(), "X");
  EXPECT_EQ(four.getReplyTopic(), "R");
  EXPECT_EQ(four.getUserId(), "U");
  for (const CommonMessageProperties* record : {&two, &three, &four}) {
    EXPECT_EQ(record->getPriority(), 1);
    EXPECT_EQ(record->getDeliveryMode(), CommonMessageProperties::DefaultDelivery);
    EXPECT_FALSE(record->getRelatedToMessage());
    EXPECT_NE(record->getMessageId(), record->getSessionId());
  }
}

// A record's two identifiers come from one clock reading, the session's next after the
// message's: same millisecond, session greater; and the next record's follow both.
TEST(PropertyRecord, SessionIdentifierFollowsTheMessageIdentifierInOneMillisecond) {
  // The declarators are initialised from left to right, so the records are created in the order
  // the loop below visits them. Reordering either list breaks the comparison with the previous
  // record.
  const CommonMessageProperties none, two("T", "X"), three("T", "X", "R"), four("T", "X", "R", "U");
  const UUId* previous = nullptr;
  for (const CommonMessageProperties* record : {&none, &two, &three, &four}) {
    std::chrono::system_clock::time_point message, session;
    // These are ASSERTs so that the test stops here when no time can be read, rather than
    // comparing time points that were not filled in.
    ASSERT_TRUE(quillnote::creationTime(record->getMessageId(), message));
    ASSERT_TRUE(quillnote::creationTime(record->getSessionId(), session));
    EXPECT_EQ(message, session);
    EXPECT_LT(record->getMessageId(), record->getSessionId());
    if (previous != nullptr) {
      EXPECT_LT(*previous, record->getMessageId());
    }
    // Points into a record that outlives the loop. Keeping the session identifier, the later of
    // the pair, makes the next comparison cover both: message 1 < session 1 < message 2.
    previous = &record->getSessionId();
  }
}

TEST(PropertyRecord, SuccessiveRecordsHaveDifferentIdentifiers) {
  const CommonMessageProperties a, b;
  EXPECT_NE(a.getMessageId(), b.getMessageId());
  EXPECT_NE(a.getSessionId(), b.getSessionId());
  EXPECT_NE(a, b);
}

// Nothing is checked on the way in: whatever bytes arrive are kept, in every constructor.
TEST(PropertyRecord, StoresAnyTextUnchanged) {
  // The length 10 is 3 + 1 + 6 bytes; without it the string would end at the embedded NUL and hold
  // only "nul". The fifth text is a valid two-byte character followed by two bytes that are not
  // valid UTF-8, and the last is 1,048,576 bytes long.
  const std::string texts[] = {"",           "has space",        std::string("nul\0inside", 10),
                               "\t\r\n\x7f", "\xc3\xa9\xff\x80", std::string(1 << 20, 'q')};
  for (const std::string& text : texts) {
    // Traces the size, not the text, which could be a megabyte long or contain control bytes.
    SCOPED_TRACE(text.size());
    const CommonMessageProperties two(text, text);
    const CommonMessageProperties four(text, text, text, text);
    EXPECT_EQ(two.getTargetTopic(), text);
    EXPECT_EQ(two.getMessageType(), text);
    EXPECT_EQ(four.getTargetTopic(), text);
    EXPECT_EQ(four.getMessageType(), text);
    EXPECT_EQ(four.getReplyTopic(), text);
    EXPECT_EQ(four.getUserId(), text);
    CommonMessageProperties set;
    set.setTargetTopic(text);
    set.setPriority(-7);
    EXPECT_EQ(set.getTargetTopic(), text);
    EXPECT_EQ(set.getPriority(), -7);
  }
}

TEST(PropertyRecord, CopyAndAssignmentKeepEveryFieldAndShareTheRelatedMessage) {
  auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
  CommonMessageProperties source = addressedRecord();
  source.setRelatedToMessage(related);
  // The two holders are the local pointer and the link in source. The counts below build on this,
  // so a further copy of the pointer kept in this test would shift them all.
  ASSERT_EQ(related.use_count(), 2);

  const CommonMessageProperties copy(source);
  EXPECT_EQ(copy, source);
  EXPECT_EQ(copy.getMessageId(), source.getMessageId());
  EXPECT_EQ(copy.getSessionId(), source.getSessionId());
  EXPECT_EQ(copy.getRelatedToMessage(), related);
  EXPECT_EQ(related.use_count(), 3);

  // Starts with a link of its own, so the assignment has something to release as well as something
  // to take over.
  CommonMessageProperties target;
  auto otherRelated = boost::make_shared<Quillnote>(CommonMessageProperties());
  target.setRelatedToMessage(otherRelated);
  target = source;
  EXPECT_EQ(target, source);
  EXPECT_EQ(otherRelated.use_count(), 1) << "assignment must release the previous related message";
  // The four holders are related, source, copy and target.
  EXPECT_EQ(related.use_count(), 4);

  target = copy;  // same related message: the count stays where it was
  EXPECT_EQ(related.use_count(), 4);
}

// The names of the fields in which a and b differ, read through the getters.
std::vector<std::string> differingFields(const CommonMessageProperties& a,
                                         const CommonMessageProperties& b) {
  std::vector<std::string> names;
  if (a.getMessageId() != b.getMessageId()) names.push_back("messageId");
  if (a.getMessageType() != b.getMessageType()) names.push_back("messageType");
  if (a.getPriority() != b.getPriority()) names.push_back("priority");
  if (a.getReplyTopic() != b.getReplyTopic()) names.push_back("replyTopic");
  if (a.getTargetTopic() != b.getTargetTopic()) names.push_back("targetTopic");
  // Compares the pointers, not the messages: two separate messages count as different even if
  // their contents match.
  if (a.getRelatedToMessage() != b.getRelatedToMessage()) names.push_back("relatedToMessage");
  if (a.getSessionId() != b.getSessionId()) names.push_back("sessionId");
  if (a.getUserId() != b.getUserId()) names.push_back("userId");
  if (a.getDeliveryMode() != b.getDeliveryMode()) names.push_back("deliveryMode");
  return names;
}

// A setter that writes the wrong field, or also another one, leaves the record unequal all the
// same; only reading every field back shows which one moved.
TEST(PropertyRecord, EachSetterChangesItsOwnFieldOnly) {
  const CommonMessageProperties base = addressedRecord();
  const UUId identifier;
  // The functions are plain pointers, so the lambdas can capture nothing and the new identifier
  // has to arrive as a parameter. The message identifier has two cases, one setting it from an
  // lvalue and one from a temporary.
  const struct {
    const char* field;
    void (*set)(CommonMessageProperties&, const UUId&);
  } cases[] = {
      {"messageId", [](CommonMessageProperties& r, const UUId& id) { r.setMessageId(id); }},
      {"messageId", [](CommonMessageProperties& r, const UUId& id) { r.setMessageId(UUId(id)); }},
      {"messageType", [](CommonMessageProperties& r, const UUId&) { r.setMessageType("other"); }},
      {"priority", [](CommonMessageProperties& r, const UUId&) { r.setPriority(2); }},
      {"replyTopic", [](CommonMessageProperties& r, const UUId&) { r.setReplyTopic("other"); }},
      {"targetTopic", [](CommonMessageProperties& r, const UUId&) { r.setTargetTopic("other"); }},
      {"relatedToMessage",
       [](CommonMessageProperties& r, const UUId&) {
         // A newly made message has an address of its own, so the link differs from whatever the
         // base record holds.
         r.setRelatedToMessage(boost::make_shared<Quillnote>(CommonMessageProperties()));
       }},
      {"sessionId", [](CommonMessageProperties& r, const UUId& id) { r.setSessionId(id); }},
      {"userId", [](CommonMessageProperties& r, const UUId&) { r.setUserId("other"); }},
      {"deliveryMode",
       [](CommonMessageProperties& r, const UUId&) {
         r.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(1));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.field);
    // A new copy for each case keeps changes from adding up. Copying preserves both identifiers,
    // so the setter alone accounts for any difference.
    CommonMessageProperties changed = base;
    c.set(changed, identifier);
    // Exactly one name is expected. A setter that does nothing gives an empty list, and a
    // setReplyTopic that also wrote the user would give replyTopic and userId.
    EXPECT_EQ(differingFields(changed, base), std::vector<std::string>{c.field});
  }
}

TEST(PropertyRecord, EqualityComparesEveryField) {
  const CommonMessageProperties base = addressedRecord();
  // One copy per field, all equal to base until changed, so each inequality below rests on a
  // single field.
  std::vector<CommonMessageProperties> variants(9, base);
  variants[0].setMessageId(UUId());
  variants[1].setMessageType("other");
  variants[2].setPriority(2);
  variants[3].setReplyTopic("other");
  variants[4].setTargetTopic("other");
  variants[5].setRelatedToMessage(boost::make_shared<Quillnote>(CommonMessageProperties()));
  variants[6].setSessionId(UUId());
  variants[7].setUserId("other");
  variants[8].setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(1));
  for (std::size_t i = 0; i < variants.size(); ++i) {
    SCOPED_TRACE(i);
    // Exercises both operators, != here and == on the next line, so that they cannot disagree
    // unnoticed.
    EXPECT_NE(variants[i], base);
    EXPECT_FALSE(variants[i] == base);
  }
}

TEST(PropertyRecord, LastRecordReleasesTheRelatedMessage) {
  // Declared outside the block because the payload holds its address and must not outlive it.
  bool destroyed = false;
  {
    CommonMessageProperties record;
    {
      auto related = boost::make_shared<Quillnote>(
          CommonMessageProperties(), boost::make_shared<quillnote_test::Payload>(&destroyed));
      record.setRelatedToMessage(related);
    }
    // The local pointer is gone by now, so only the two records hold the message. At the closing
    // brace copy is destroyed first, taking the count from 2 to 1, then record takes it to 0 and
    // the message goes with its payload.
    const CommonMessageProperties copy(record);
    EXPECT_FALSE(destroyed);
  }
  EXPECT_TRUE(destroyed);
}

// Both enumerations are 32 bits wide in the binary interface; checked where the class is compiled.
static_assert(sizeof(CommonMessageProperties::DeliveryMode) == 4, "32-bit delivery mode");
static_assert(sizeof(CommonMessageProperties::ErrorCode) == 4, "32-bit error code");

// Checks the enumerator without building a record, so a failure here points to the enumeration and
// not to a constructor.
TEST(PropertyRecord, DefaultDeliveryIsZero) {
  EXPECT_EQ(static_cast<int>(CommonMessageProperties::DefaultDelivery), 0);
}

}  // namespace
