/*
 * Checks how a message holds its record by value and shares its payload and related message with
 * other owners. The tests hand records over by copy or by move, then read them back through the
 * accessors or compare exact reference counts. Those counts include the references a test holds
 * itself, in local pointers and in records still in scope. Destruction is watched by ending an
 * inner block or clearing the payload, then looking at a count, a weak pointer or a flag set by a
 * payload's destructor.
 */
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>

#include <boost/weak_ptr.hpp>
#include <type_traits>

#include "test_support.h"

namespace {

using quillnote_test::addressedRecord;
using quillnote_test::Payload;

// Checked at compile time: a copied message would carry the same identifier and so compare equal
// to its source.
static_assert(!std::is_copy_constructible<Quillnote>::value, "messages are shared, not copied");
static_assert(!std::is_copy_assignable<Quillnote>::value, "a message never changes its record");
static_assert(std::has_virtual_destructor<Quillnote>::value,
              "derived messages die through a base pointer");

TEST(Message, AnswersEveryAccessorWithTheRecordsValues) {
  CommonMessageProperties record = addressedRecord();
  auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
  record.setRelatedToMessage(related);
  // No mode but the default has a name yet; another value shows that the record's is returned.
  record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(3));
  Quillnote message(record);
  // The const reference selects the const overloads; getDeliveryMode and getRelatedToMessage have
  // a non-const one too, so those two are called through both names.
  const Quillnote& view = message;

  EXPECT_EQ(view.getMessageId(), record.getMessageId());
  EXPECT_EQ(view.getMessageType(), record.getMessageType());
  EXPECT_EQ(view.getPriority(), 0);
  EXPECT_EQ(view.getReplyTopic(), record.getReplyTopic());
  EXPECT_EQ(view.getTargetTopic(), record.getTargetTopic());
  EXPECT_EQ(view.getSessionId(), record.getSessionId());
  EXPECT_EQ(view.getUserId(), record.getUserId());
  EXPECT_EQ(message.getDeliveryMode(), record.getDeliveryMode());
  EXPECT_EQ(view.getDeliveryMode(), record.getDeliveryMode());
  EXPECT_EQ(message.getRelatedToMessage(), related);
  EXPECT_EQ(view.getRelatedToMessage(), related);
  EXPECT_EQ(view.getProperties(), record);
  EXPECT_FALSE(view.getPayload());
}

// A derived message that keeps the record the protected constructor made.
struct PlainDerived : Quillnote {};

TEST(Message, ProtectedConstructorGivesADefaultRecordWithTheSessionOfItsIdentifier) {
  PlainDerived message;
  EXPECT_EQ(message.getSessionId(), message.getMessageId());
  EXPECT_EQ(message.getMessageId().getValue().size(), 36u);
  // A default record has priority 1, unlike the 0 that the addressed record gives above.
  EXPECT_EQ(message.getPriority(), 1);
  EXPECT_EQ(message.getTargetTopic(), "");
  EXPECT_FALSE(message.getPayload());
}

// A derived message that fills in its record while it is being built.
struct FilledDerived : Quillnote {
  // The base's default constructor has already built a complete record, with a generated
  // identifier, before this body replaces it.
  explicit FilledDerived(CommonMessageProperties record) { replaceProperties(std::move(record)); }
};

TEST(Message, ReplacePropertiesTakesTheWholeRecord) {
  CommonMessageProperties record = addressedRecord();
  auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
  record.setRelatedToMessage(related);
  // Copied before the move below, since the moved-from record can no longer serve for comparison.
  const CommonMessageProperties expected = record;
  FilledDerived message(std::move(record));
  EXPECT_EQ(message.getProperties(), expected);
  // The local pointer, the record and the expected copy make 3; the move hands the record's
  // reference on. A copy on the way into the message would leave 4, because the moved-from record
  // is still in scope.
  EXPECT_EQ(related.use_count(), 3) << "ours, the expected copy's and the message's";
}

TEST(Message, KeepsItsOwnCopyOfTheRecord) {
  CommonMessageProperties record = addressedRecord();
  Quillnote message(record);
  record.setTargetTopic("target://changed.after.construction");
  EXPECT_EQ(message.getTargetTopic(), "target://warehouse.stock");

  CommonMessageProperties copy = message.getProperties();
  copy.setUserId("someone-else");
  // A default-built UUId generates a new identifier, so the two must differ if the message kept
  // its own.
  copy.setMessageId(UUId());
  EXPECT_EQ(message.getUserId(), "operator-0042");
  EXPECT_NE(message.getMessageId(), copy.getMessageId());
}

TEST(Message, EqualityIsIdentifierEquality) {
  const CommonMessageProperties record = addressedRecord();
  const Quillnote a(record, boost::make_shared<Payload>());
  const Quillnote b(record, boost::make_shared<Payload>());
  // Braces are needed: with parentheses this line would declare a function taking a parameter
  // named record.
  const Quillnote fromCopy{CommonMessageProperties(record)};
  const Quillnote sameValuesOtherRecord(addressedRecord());

  EXPECT_TRUE(a == a);
  EXPECT_FALSE(a != a);
  EXPECT_TRUE(a == b) << "same record, different payloads";
  EXPECT_FALSE(a != b);
  EXPECT_TRUE(a == fromCopy);
  EXPECT_FALSE(a == sameValuesOtherRecord) << "separately built records have their own identifiers";
  EXPECT_TRUE(a != sameValuesOtherRecord);
}

TEST(Message, RelatedMessageIsSharedOneReferencePerHolder) {
  Quillnote lonely{CommonMessageProperties()};
  EXPECT_FALSE(lonely.getRelatedToMessage());

  auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
  CommonMessageProperties record;
  record.setRelatedToMessage(related);
  Quillnote message(std::move(record));
  EXPECT_EQ(related.use_count(), 2) << "moved in: the record's reference became the message's";
  {
    // The accessor returns a reference of its own, which raises the count from 2 to 3 until this
    // block ends.
    const boost::shared_ptr<Quillnote> held = message.getRelatedToMessage();
    EXPECT_EQ(related.use_count(), 3);
  }
  EXPECT_EQ(related.use_count(), 2);
}

TEST(Message, SetPayloadReplacesSharesAndClears) {
  bool firstDestroyed = false;
  auto first = boost::make_shared<Payload>(&firstDestroyed);
  Quillnote message(CommonMessageProperties(), first);
  EXPECT_EQ(first.use_count(), 2);
  EXPECT_EQ(message.getPayload(), first);

  message.setPayload(first);  // the pointer already held: nothing changes
  EXPECT_EQ(first.use_count(), 2);

  message.setPayload(message.getPayload());  // even when the argument is the message's own
  EXPECT_EQ(first.use_count(), 2);

  auto second = boost::make_shared<Payload>();
  // The swap leaves the old payload in the argument, which releases it when it dies, so first
  // drops from 2 to 1.
  message.setPayload(second);
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(second.use_count(), 2);
  EXPECT_EQ(message.getPayload(), second);

  message.setPayload(boost::shared_ptr<ISerializable>());
  EXPECT_EQ(second.use_count(), 1);
  EXPECT_FALSE(message.getPayload());

  // The last owner going away through setPayload destroys the object.
  message.setPayload(first);
  // Leaves the message as the only owner, so the flag must stay false until the payload is
  // cleared.
  first.reset();
  EXPECT_FALSE(firstDestroyed);
  message.setPayload(boost::shared_ptr<ISerializable>());
  EXPECT_TRUE(firstDestroyed);
}

TEST(Message, DestructionReleasesPayloadAndRelatedMessage) {
  auto payload = boost::make_shared<Payload>();
  auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
  {
    CommonMessageProperties record;
    record.setRelatedToMessage(related);
    // The record is copied here, so related has three owners inside the block: the local pointer,
    // the record and the message. Two of them end with it.
    Quillnote message(record, payload);
    EXPECT_EQ(payload.use_count(), 2);
  }
  EXPECT_EQ(payload.use_count(), 1) << "the payload outlives the message with its other owner";
  EXPECT_EQ(related.use_count(), 1);
}

// A payload whose destructor looks at the message that is being destroyed: by then the message
// has released the payload but still holds its record. The answer goes to the test's own flag,
// so every run (--gtest_repeat included) starts from false.
struct WatchingPayload : ISerializable {
  // Inside the parentheses the names mean the parameters, outside them the members. The flag is
  // not owned and must outlive the payload.
  WatchingPayload(boost::shared_ptr<Quillnote> related, bool* relatedAlive)
      : related(std::move(related)), relatedAlive(relatedAlive) {}
  // Members are destroyed after this body, so the payload's own reference still counts as one. The
  // second can only be the record's; had the record gone first, the count would be 1 and the flag
  // false.
  ~WatchingPayload() override { *relatedAlive = related.use_count() >= 2; }
  boost::shared_ptr<Quillnote> related;
  bool* relatedAlive;
};

TEST(Message, ReleasesPayloadBeforeRecord) {
  boost::weak_ptr<Quillnote> watch;
  bool relatedAliveAtPayloadDeath = false;
  {
    auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
    watch = related;
    CommonMessageProperties record;
    record.setRelatedToMessage(related);
    // The record must be moved: locals die in reverse order, so a copy left in the outer record
    // would outlive the message and keep the count at 2 whatever order the message used.
    Quillnote message(std::move(record),
                      boost::make_shared<WatchingPayload>(related, &relatedAliveAtPayloadDeath));
    related.reset();  // now only the message's record and its payload own it
    // A further owner would make the flag true regardless, so the test stops here unless the count
    // is exactly 2.
    ASSERT_EQ(watch.use_count(), 2);
  }
  EXPECT_TRUE(relatedAliveAtPayloadDeath);
  // Both references are gone, so the related message died together with the message and its
  // payload.
  EXPECT_TRUE(watch.expired());
}

}  // namespace
