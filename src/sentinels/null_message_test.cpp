/*
 * Checks that a default-built NullMessage holds fixed values and otherwise works as a Quillnote:
 * compared, given a payload, and destroyed through base pointers. Two null messages get different
 * sessions and still compare equal, so equality does not rest on the session. Ownership of the
 * payload is followed through its use count and through a flag handed to it.
 */
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>

#include <memory>
#include <type_traits>

#include "test_support.h"

namespace {

static_assert(std::is_base_of<Quillnote, NullMessage>::value, "a null message is a message");
static_assert(sizeof(NullMessage) == sizeof(Quillnote), "a null message adds no field");

TEST(NullMessage, HasTheFixedValues) {
  NullMessage null;
  EXPECT_EQ(null.getMessageId().getValue(), "00000000-00000-00000-0000");
  EXPECT_EQ(null.getMessageType(), "");
  EXPECT_EQ(null.getPriority(), 2);
  EXPECT_EQ(null.getTargetTopic(), "event://message_null");
  EXPECT_EQ(null.getReplyTopic(), "target://message_null");
  EXPECT_EQ(null.getUserId(), "");
  EXPECT_EQ(null.getDeliveryMode(), CommonMessageProperties::DefaultDelivery);
  EXPECT_FALSE(null.getRelatedToMessage());
  EXPECT_FALSE(null.getPayload());
  EXPECT_NE(null.getSessionId(), null.getMessageId()) << "the filled record brings its own session";
  EXPECT_EQ(null.getSessionId().getValue().size(), 36u);
}

TEST(NullMessage, AllNullMessagesAreEqualWhateverTheirSessions) {
  const NullMessage a, b;
  EXPECT_NE(a.getSessionId(), b.getSessionId());
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a != b);
  const Quillnote& asBase = b;
  EXPECT_TRUE(a == asBase);
}

TEST(NullMessage, DiffersFromEveryGeneratedMessage) {
  const NullMessage null;
  const Quillnote fromDefault{CommonMessageProperties()};
  EXPECT_FALSE(null == fromDefault);
  EXPECT_TRUE(null != fromDefault);
  EXPECT_TRUE(fromDefault != null);
}

TEST(NullMessage, AcceptsAPayloadLikeAnyMessage) {
  NullMessage null;
  auto payload = boost::make_shared<quillnote_test::Payload>();
  null.setPayload(payload);
  EXPECT_EQ(null.getPayload(), payload);
  // One share is the local pointer's, the other the message's.
  EXPECT_EQ(payload.use_count(), 2);
  // An empty pointer replaces the payload, so the message gives up its share and the count falls
  // from 2 to 1.
  null.setPayload(boost::shared_ptr<ISerializable>());
  EXPECT_EQ(payload.use_count(), 1);
}

TEST(NullMessage, DiesThroughAPointerToTheBase) {
  bool destroyed = false;
  {
    // unique_ptr deletes through Quillnote*, which needs a virtual destructor in the base;
    // shared_ptr remembers the NullMessage pointer it was given.
    std::unique_ptr<Quillnote> owner(new NullMessage());
    owner->setPayload(boost::make_shared<quillnote_test::Payload>(&destroyed));
    boost::shared_ptr<Quillnote> shared(new NullMessage());
    EXPECT_TRUE(*shared == *owner);
  }
  EXPECT_TRUE(destroyed);
}

}  // namespace
