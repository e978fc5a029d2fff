/*
 * Checks that cloning a message yields a separate object with a fresh identifier, while the
 * session, texts, numbers, related message and payload carry over. The fixture keeps its own
 * pointers to the payload and the related message that its source also holds, so reference counts
 * show whether a clone shares them or copies them. Later tests change a clone, destroy its source,
 * and clone a message without a payload and a null message.
 */
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>

#include <typeinfo>

#include "test_support.h"

namespace {

using quillnote_test::addressedRecord;
using quillnote_test::Payload;

// A source with every field set and a payload and related message whose counts can be watched.
class CloneTest : public ::testing::Test {
 protected:
  CloneTest()
      : payload(boost::make_shared<Payload>()),
        related(boost::make_shared<Quillnote>(CommonMessageProperties())),
        source(makeRecord(related), payload) {}

  static CommonMessageProperties makeRecord(const boost::shared_ptr<Quillnote>& related) {
    CommonMessageProperties record = addressedRecord();
    record.setRelatedToMessage(related);
    // 2 differs from the 1 a new record starts with, so a clone that dropped the priority would
    // fail the comparison.
    record.setPriority(2);
    record.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(7));
    return record;
  }

  // Declared before source because members are built in declaration order and source's initialiser
  // reads both pointers.
  boost::shared_ptr<Payload> payload;
  boost::shared_ptr<Quillnote> related;
  Quillnote source;
};

TEST_F(CloneTest, CopiesEverythingButTheIdentifier) {
  const CommonMessageProperties before = source.getProperties();
  const boost::shared_ptr<Quillnote> copy = source.clone();
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy.use_count(), 1);
  EXPECT_NE(*copy, source);
  EXPECT_NE(copy->getMessageId(), source.getMessageId());
  EXPECT_EQ(copy->getMessageId().getValue().size(), 36u);

  // The new identifier is put into the saved record, so one comparison covers all the other
  // fields.
  CommonMessageProperties expected = before;
  expected.setMessageId(copy->getMessageId());
  EXPECT_EQ(copy->getProperties(), expected)
      << "session, texts, numbers and related message are kept";
  EXPECT_EQ(copy->getPayload(), source.getPayload()) << "the payload object is shared, not copied";
  EXPECT_EQ(source.getProperties(), before) << "the source is unchanged";
}

TEST_F(CloneTest, EachCloneTakesOneReferenceToPayloadAndRelatedMessage) {
  // Two owners before any clone: the fixture's pointer and source. Each live clone adds one,
  // giving 3, then 4.
  ASSERT_EQ(payload.use_count(), 2);
  ASSERT_EQ(related.use_count(), 2);
  const auto first = source.clone();
  EXPECT_EQ(payload.use_count(), 3);
  EXPECT_EQ(related.use_count(), 3);
  const auto second = source.clone();
  EXPECT_EQ(payload.use_count(), 4);
  EXPECT_EQ(related.use_count(), 4);
  EXPECT_NE(*first, *second);
  EXPECT_NE(*first, source);
  EXPECT_NE(*second, source);
}

TEST_F(CloneTest, CloneOfACloneKeepsTheFirstSession) {
  const auto child = source.clone();
  const auto grandchild = child->clone();
  EXPECT_EQ(grandchild->getSessionId(), source.getSessionId());
  EXPECT_NE(*grandchild, *child);
  EXPECT_NE(*grandchild, source);
}

TEST_F(CloneTest, SetPayloadOnTheCloneLeavesTheSourceAlone) {
  const auto copy = source.clone();
  auto other = boost::make_shared<Payload>();
  copy->setPayload(other);
  EXPECT_EQ(source.getPayload(), payload);
  // The clone raised the count to 3; replacing its payload gives that reference back.
  EXPECT_EQ(payload.use_count(), 2);
  EXPECT_EQ(copy->getPayload(), other);
}

TEST_F(CloneTest, CloneOutlivesItsSource) {
  auto owned = boost::make_shared<Quillnote>(source.getProperties(), payload);
  const auto copy = owned->clone();
  // A copy of the text, since a reference into the message would dangle after the reset below,
  // which drops its only owner.
  const std::string session = owned->getSessionId().getValue();
  owned.reset();
  EXPECT_EQ(copy->getSessionId().getValue(), session);
  EXPECT_EQ(copy->getTargetTopic(), "target://warehouse.stock");
  EXPECT_EQ(copy->getPayload(), payload);
  EXPECT_EQ(payload.use_count(), 3);  // fixture's, source's and the clone's
}

TEST(Clone, OfAMessageWithoutPayloadHasNone) {
  const Quillnote source{CommonMessageProperties()};
  EXPECT_FALSE(source.clone()->getPayload());
}

TEST(Clone, OfANullMessageIsAPlainMessageWithAGeneratedIdentifier) {
  const NullMessage null;
  const boost::shared_ptr<Quillnote> copy = null.clone();
  // Through a reference, typeid reports the object's dynamic type, so a clone that was still a
  // NullMessage would fail here.
  const Quillnote& object = *copy;
  EXPECT_EQ(typeid(object), typeid(Quillnote));
  EXPECT_EQ(copy->getMessageType(), "");
  EXPECT_EQ(copy->getPriority(), 2);
  EXPECT_EQ(copy->getTargetTopic(), "event://message_null");
  EXPECT_EQ(copy->getReplyTopic(), "target://message_null");
  EXPECT_EQ(copy->getSessionId(), null.getSessionId());
  EXPECT_EQ(copy->getMessageId().getValue().size(), 36u);
  EXPECT_NE(*copy, null);
  EXPECT_NE(*copy, NullMessage());
}

}  // namespace
