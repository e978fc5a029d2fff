// Messages built in place against the same messages built from a record: every form must give
// what the record's constructor with those texts gives (fresh, distinct identifiers from one
// clock reading, priority 1, no related message, the default delivery mode) and share the
// payload it was given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using quillnote_test::Payload;

const std::string kTarget = "target://warehouse.stock";
const std::string kType = "stock.level.request";
const std::string kReply = "event://warehouse.stock.replies";
const std::string kUser = "operator-0042";

struct Form {
  const char* name;
  // The message built in place, shared.
  std::function<boost::shared_ptr<Quillnote>(const boost::shared_ptr<ISerializable>&)> build;
  // The record its texts would make.
  std::function<CommonMessageProperties()> record;
};

std::vector<Form> forms() {
  using quillnote::InPlace;
  using Ptr = boost::shared_ptr<ISerializable>;
  return {
      {"Constructor, four texts",
       [](const Ptr& p) {
         return boost::make_shared<Quillnote>(InPlace(), kTarget, kType, kReply, kUser, p);
       },
       [] { return CommonMessageProperties(kTarget, kType, kReply, kUser); }},
      {"Constructor, three texts",
       [](const Ptr& p) { return boost::make_shared<Quillnote>(InPlace(), kTarget, kType, kReply, p); },
       [] { return CommonMessageProperties(kTarget, kType, kReply); }},
      {"Constructor, two texts",
       [](const Ptr& p) { return boost::make_shared<Quillnote>(InPlace(), kTarget, kType, p); },
       [] { return CommonMessageProperties(kTarget, kType); }},
      {"makeMessage, four texts",
       [](const Ptr& p) { return quillnote::makeMessage(kTarget, kType, kReply, kUser, p); },
       [] { return CommonMessageProperties(kTarget, kType, kReply, kUser); }},
      {"makeMessage, three texts",
       [](const Ptr& p) { return quillnote::makeMessage(kTarget, kType, kReply, p); },
       [] { return CommonMessageProperties(kTarget, kType, kReply); }},
      {"makeMessage, two texts",
       [](const Ptr& p) { return quillnote::makeMessage(kTarget, kType, p); },
       [] { return CommonMessageProperties(kTarget, kType); }},
  };
}

TEST(InPlace, EveryFormGivesWhatTheRecordsConstructorGives) {
  for (const Form& form : forms()) {
    SCOPED_TRACE(form.name);
    const boost::shared_ptr<ISerializable> payload = boost::make_shared<Payload>();
    const boost::shared_ptr<Quillnote> message = form.build(payload);
    ASSERT_TRUE(message);
    EXPECT_EQ(message.use_count(), 1);
    EXPECT_EQ(message->getPayload(), payload);
    EXPECT_EQ(payload.use_count(), 2) << "one reference for the message, none left over";

    // Everything but the identifiers is what the record's constructor stores.
    CommonMessageProperties expected = form.record();
    expected.setMessageId(message->getMessageId());
    expected.setSessionId(message->getSessionId());
    EXPECT_EQ(message->getProperties(), expected);

    // Two generated identifiers from one reading: the session's follows the message's.
    const std::string& id = message->getMessageId().getValue();
    const std::string& session = message->getSessionId().getValue();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(id[14], '7');
    EXPECT_LT(message->getMessageId(), message->getSessionId());
    EXPECT_EQ(id.compare(0, 13, session, 0, 13), 0) << "not from one clock reading";

    // A second build is another message, not a copy of the first.
    const boost::shared_ptr<Quillnote> next = form.build(payload);
    EXPECT_NE(*next, *message);
    EXPECT_NE(next->getSessionId(), message->getSessionId());
  }
}

TEST(InPlace, AnEmptyPayloadMeansNone) {
  Quillnote message(quillnote::InPlace(), kTarget, kType, kReply, kUser, nullptr);
  EXPECT_FALSE(message.getPayload());
  EXPECT_FALSE(quillnote::makeMessage(kTarget, kType, nullptr)->getPayload());
}

// Stored unchecked, as the record's constructors store them: empty texts, bytes the validators
// reject, and a zero byte inside a text all arrive whole.
TEST(InPlace, StoresAnyTextsUnchecked) {
  const std::string withZero("target://a\0b", 12);
  const std::string bad = "type with spaces\n";
  const boost::shared_ptr<Quillnote> message =
      quillnote::makeMessage(withZero, bad, std::string(), std::string(255 + 1, 'x'), nullptr);
  EXPECT_EQ(message->getTargetTopic(), withZero);
  EXPECT_EQ(message->getMessageType(), bad);
  EXPECT_EQ(message->getReplyTopic(), "");
  EXPECT_EQ(message->getUserId().size(), 256u);
}

}  // namespace
