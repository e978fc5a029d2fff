// A record rebuilt from received values: nothing generated, every text moved in.
#include <gtest/gtest.h>

#include <quillnote/properties.h>
#include <quillnote/results.h>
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

// Texts longer than the small-string buffer: a copy would need a block of its own, so a moved
// text keeps its buffer and a copied one does not.
std::string heapText(const char* stem) { return std::string(stem) + "-long-enough-for-the-heap"; }

TEST(ReceivedRecord, KeepsTheGivenIdentifiersAndMovesEveryTextIn) {
  std::string messageText = kV7, sessionText = kV4;
  std::string target = heapText("target://t"), type = heapText("a.type"),
              reply = heapText("event://r"), user = heapText("user");
  const char* const buffers[] = {messageText.data(), sessionText.data(), target.data(),
                                 type.data(),        reply.data(),       user.data()};
  const Props record(UUId(std::move(messageText)), UUId(std::move(sessionText)), std::move(target),
                     std::move(type), std::move(reply), std::move(user));
  EXPECT_EQ(record.getMessageId().getValue(), kV7);
  EXPECT_EQ(record.getSessionId().getValue(), kV4);
  EXPECT_EQ(record.getTargetTopic(), heapText("target://t"));
  EXPECT_EQ(record.getMessageType(), heapText("a.type"));
  EXPECT_EQ(record.getReplyTopic(), heapText("event://r"));
  EXPECT_EQ(record.getUserId(), heapText("user"));
  EXPECT_EQ(record.getPriority(), 1);
  EXPECT_EQ(record.getDeliveryMode(), Props::DefaultDelivery);
  EXPECT_FALSE(record.getRelatedToMessage());
  // Each text is the very buffer the caller received it in.
  const char* const kept[] = {
      record.getMessageId().getValue().data(), record.getSessionId().getValue().data(),
      record.getTargetTopic().data(),          record.getMessageType().data(),
      record.getReplyTopic().data(),           record.getUserId().data()};
  for (std::size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(kept[i], buffers[i]);
  }

  // The defaults: reply topic and user empty; any text is kept, none is checked.
  const Props four(UUId(std::string("x")), UUId(std::string()), "T", "X");
  EXPECT_EQ(four.getMessageId().getValue(), "x");
  EXPECT_EQ(four.getSessionId().getValue(), "");
  EXPECT_EQ(four.getTargetTopic(), "T");
  EXPECT_EQ(four.getMessageType(), "X");
  EXPECT_TRUE(four.getReplyTopic().empty());
  EXPECT_TRUE(four.getUserId().empty());
}

TEST(ReceivedRecord, SessionIdentifierMovesIn) {
  Props record = quillnote_test::addressedRecord();
  UUId session(std::string(kV4) + "-and-more");
  const char* const buffer = session.getValue().data();
  record.setSessionId(std::move(session));
  EXPECT_EQ(record.getSessionId().getValue(), std::string(kV4) + "-and-more");
  EXPECT_EQ(record.getSessionId().getValue().data(), buffer);
  const UUId copied(kV7);
  record.setSessionId(copied);  // the copying form is still there
  EXPECT_EQ(record.getSessionId(), copied);
}

}  // namespace
