// replyTo: the reply's record.
#include <gtest/gtest.h>

#include <pthread.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/reply.h>
#include <quillnote/results.h>
#include <quillnote/validation.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using Props = CommonMessageProperties;
using quillnote::RecordField;

// Answers requests with replyTo and compares the resulting record with the request, field by field
// and through validate. The reply takes over the request's session, user, priority and delivery
// mode, swaps the reply topic into the target, and holds the request by shared pointer. replyTo
// reports no error itself: a null request or one without a reply topic still yields a record, and
// the refusal comes only when that record is validated.
TEST(ReplyTo, AddressesTheRequestersTopicInTheRequestsSession) {
  bool payloadDestroyed = false;
  CommonMessageProperties requestRecord = quillnote_test::addressedRecord();
  // 0 differs from the 1 an unset priority gives, so the check below shows a copy and not a
  // default.
  requestRecord.setPriority(0);
  // Not a mode the library gives a meaning, but stored, so it must travel with the reply.
  requestRecord.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(7));
  auto request = boost::make_shared<Quillnote>(
      requestRecord, boost::make_shared<quillnote_test::Payload>(&payloadDestroyed));
  const std::string type = "stock.level.reply";

  CommonMessageProperties reply = quillnote::replyTo(request, type);
  EXPECT_EQ(reply.getTargetTopic(), request->getReplyTopic());
  EXPECT_EQ(reply.getReplyTopic(), "");
  EXPECT_EQ(reply.getMessageType(), type);
  EXPECT_EQ(reply.getRelatedToMessage(), request);
  EXPECT_EQ(reply.getSessionId(), request->getSessionId());
  EXPECT_EQ(reply.getUserId(), request->getUserId());
  EXPECT_EQ(reply.getPriority(), 0);
  EXPECT_EQ(reply.getDeliveryMode(), 7);
  EXPECT_NE(reply.getMessageId(), request->getMessageId());
  EXPECT_NE(reply.getMessageId(), reply.getSessionId());
  EXPECT_TRUE(quillnote::validate(reply).ok()) << quillnote::describe(quillnote::validate(reply));

  // Each reply has an identifier of its own; the priority follows the request's.
  request =
      boost::make_shared<Quillnote>(CommonMessageProperties("target://a", "t", "event://b"),
                                    boost::make_shared<quillnote_test::Payload>(&payloadDestroyed));
  const CommonMessageProperties second = quillnote::replyTo(request, type);
  const CommonMessageProperties third = quillnote::replyTo(request, type);
  EXPECT_NE(second.getMessageId(), third.getMessageId());
  EXPECT_EQ(second.getPriority(), 1);

  // The reply keeps the request, and so its payload, alive.
  const Quillnote* const requestAddress = request.get();
  // Drops the test's own reference, leaving the replies as owners. The first request is likewise
  // still held by the first reply, and both payloads were given the same flag, so the check that
  // follows speaks for both.
  request.reset();
  EXPECT_FALSE(payloadDestroyed);
  EXPECT_EQ(second.getRelatedToMessage().get(), requestAddress);
}

TEST(ReplyTo, NullRequestAndMissingReplyTopicFailValidationAtTheTarget) {
  struct Case {
    const char* name;
    boost::shared_ptr<Quillnote> request;
    std::string type;
    RecordField field;
    Props::ErrorCode code;
  };
  const auto noReplyTopic =
      boost::make_shared<Quillnote>(CommonMessageProperties("target://a", "request.type"));
  // In the second case two fields are at fault, the empty target and the space in "reply type".
  // The message type is the one expected, so validate must look at it before the target topic.
  const Case cases[] = {
      {"null request", nullptr, "reply.type", RecordField::TargetTopic, Props::EmptyValue},
      {"null request, bad type", nullptr, "reply type", RecordField::MessageType,
       Props::InvalidCharacter},
      {"no reply topic", noReplyTopic, "reply.type", RecordField::TargetTopic, Props::EmptyValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CommonMessageProperties reply = quillnote::replyTo(c.request, c.type);
    EXPECT_EQ(reply.getRelatedToMessage(), c.request);
    EXPECT_EQ(reply.getMessageType(), c.type);
    const quillnote::ValidationResult result = quillnote::validate(reply);
    EXPECT_EQ(result.field, c.field);
    EXPECT_EQ(result.code, c.code);
  }
  // With no request to copy from, the record keeps the default priority and gets a session
  // identifier of its own, distinct from its message identifier.
  const CommonMessageProperties orphan = quillnote::replyTo(nullptr, "reply.type");
  EXPECT_EQ(orphan.getPriority(), 1);
  EXPECT_NE(orphan.getSessionId(), orphan.getMessageId());
}

}  // namespace
