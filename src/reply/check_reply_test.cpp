// checkReply: what replyTo makes fits, linked directly or through a placeholder; each field
// that departs is named, first in order, with where a text departs, and worded by describe().
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/reply.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>
#include <quillnote/validation.h>

#include <boost/make_shared.hpp>
#include <string>

namespace {

using Props = CommonMessageProperties;
using quillnote::RecordField;
using quillnote::ValidationResult;

// Builds the request the tests answer: replyTo makes a fitting reply from it, setters then spoil
// chosen fields, and checkReply compares the outcome with the request. The request's texts are
// fixed except for its identifiers, so the tables can state in advance where a changed text
// departs. The first test covers what must pass, the second spoils one field at a time, and the
// third piles up faults to show which one is reported.
boost::shared_ptr<Quillnote> request() {
  CommonMessageProperties record("target://warehouse.stock", "stock.level.request",
                                 "event://warehouse.stock.replies", "operator-0042");
  // Neither this priority nor the delivery mode below is what a record has when none is set, so a
  // reply left at its defaults would be caught as a mismatch.
  record.setPriority(2);
  record.setDeliveryMode(static_cast<Props::DeliveryMode>(3));
  return boost::make_shared<Quillnote>(record);
}

TEST(CheckReply, WhatReplyToMakesFitsDirectlyOrThroughAPlaceholder) {
  const boost::shared_ptr<Quillnote> asked = request();
  CommonMessageProperties reply = quillnote::replyTo(asked, "stock.level.reply");
  const ValidationResult direct = quillnote::checkReply(*asked, reply);
  EXPECT_TRUE(direct.ok());
  EXPECT_EQ(direct.field, RecordField::None);
  EXPECT_EQ(quillnote::describe(direct), "the record is valid");
  // As a receiver links a request it knows only by its identifier.
  reply.setRelatedToMessage(quillnote::placeholder(asked->getMessageId()));
  // The placeholder is another object than the request, so the address cannot match here and the
  // identifier it was made from has to carry the link.
  EXPECT_TRUE(quillnote::checkReply(*asked, reply).ok());
  // Read in place: the request's and the related message's counts are as they were.
  const long uses = asked.use_count();
  // The temporary reply holds a reference to the request until this statement ends, then gives it
  // back. A reference kept by checkReply would leave the count higher than before.
  EXPECT_TRUE(quillnote::checkReply(*asked, quillnote::replyTo(asked, "t")).ok());
  EXPECT_EQ(asked.use_count(), uses);
  // A request without a reply topic: the reply fits with an empty target, which validate()
  // refuses.
  CommonMessageProperties silent("target://x", "t");
  const boost::shared_ptr<Quillnote> quiet = boost::make_shared<Quillnote>(silent);
  const CommonMessageProperties toNowhere = quillnote::replyTo(quiet, "r");
  EXPECT_TRUE(quillnote::checkReply(*quiet, toNowhere).ok());
  // Fitting a request and being valid are separate questions: checkReply finds empty equal to
  // empty, while validate looks at the record alone.
  EXPECT_EQ(quillnote::validate(toNowhere).code, Props::EmptyValue);
}

TEST(CheckReply, NamesTheFieldThatDepartsAndWhere) {
  const boost::shared_ptr<Quillnote> asked = request();
  const struct Case {
    const char* name;
    // A plain function pointer, which a lambda converts to only if it captures nothing; the
    // request is therefore handed in as the second argument.
    void (*change)(CommonMessageProperties&, const boost::shared_ptr<Quillnote>&);
    // Given as field, code, offset and byte. For a compared text, the offset is the first position
    // that differs and the byte is the reply's own there, or 0 if the reply has already ended, as
    // with an empty user at offset 0. For the other findings both are 0.
    ValidationResult expected;
    const char* sentence;
  } cases[] = {
      {"another target topic",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         // The scheme fills offsets 0 to 7 and "warehouse." 8 to 17, so the capital S stands at
         // 18: case counts.
         r.setTargetTopic("event://warehouse.STOCK.replies");
       },
       {RecordField::TargetTopic, Props::ReplyMismatch, 18, 'S'},
       "target topic: the reply does not fit its request: the text departs from the request's "
       "reply topic at offset 18"},
      {"a target topic that stops short",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         r.setTargetTopic("event://");
       },
       {RecordField::TargetTopic, Props::ReplyMismatch, 8, 0},
       "target topic: the reply does not fit its request: the text departs from the request's "
       "reply topic at offset 8"},
      {"a target topic that goes on",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         // All 31 bytes of the request's reply topic match, and the first byte beyond them, at
         // offset 31, is the departure. Comparing only up to the shorter length would miss it.
         r.setTargetTopic("event://warehouse.stock.replies/x");
       },
       {RecordField::TargetTopic, Props::ReplyMismatch, 31, '/'},
       "target topic: the reply does not fit its request: the text departs from the request's "
       "reply topic at offset 31"},
      {"a reply topic",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         r.setReplyTopic("event://again");
       },
       {RecordField::ReplyTopic, Props::ReplyMismatch, 0, 0},
       "reply topic: the reply does not fit its request: a reply's reply topic is empty, this "
       "one is not"},
      {"another priority",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) { r.setPriority(1); },
       {RecordField::Priority, Props::ReplyMismatch, 0, 0},
       "priority: the reply does not fit its request: it differs from the request's priority"},
      {"the request's own identifier",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>& q) {
         r.setMessageId(q->getMessageId());
       },
       {RecordField::MessageId, Props::ReplyMismatch, 0, 0},
       "message identifier: the reply does not fit its request: it has the request's own "
       "identifier"},
      {"no related message",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         r.setRelatedToMessage(nullptr);
       },
       {RecordField::RelatedToMessage, Props::ReplyMismatch, 0, 0},
       "related message: the reply does not fit its request: it is neither the request nor a "
       "placeholder of it"},
      {"a copy of the request, not the request",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>& q) {
         // Built from the request's own properties, this is still a second object and no
         // placeholder, so equal content does not make it an acceptable link.
         r.setRelatedToMessage(boost::make_shared<Quillnote>(q->getProperties()));
       },
       {RecordField::RelatedToMessage, Props::ReplyMismatch, 0, 0},
       "related message: the reply does not fit its request: it is neither the request nor a "
       "placeholder of it"},
      {"a placeholder of another message",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         r.setRelatedToMessage(quillnote::placeholder(UUId()));
       },
       {RecordField::RelatedToMessage, Props::ReplyMismatch, 0, 0},
       "related message: the reply does not fit its request: it is neither the request nor a "
       "placeholder of it"},
      {"another session",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>& q) {
         std::string text = q->getSessionId().getValue();
         // Offset 20 is clear of the dashes at 8, 13, 18 and 23 and of the version and variant
         // digits at 14 and 19. Writing 'a', or 'b' where 'a' already stands, guarantees a change
         // and keeps the digit hexadecimal.
         text[20] = text[20] == 'a' ? 'b' : 'a';
         r.setSessionId(UUId(text));
       },
       {RecordField::SessionId, Props::ReplyMismatch, 20, 0},  // byte checked below
       "session identifier: the reply does not fit its request: the text departs from the "
       "request's session identifier at offset 20"},
      {"another user",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         r.setUserId("operator-0043");
       },
       {RecordField::UserId, Props::ReplyMismatch, 12, '3'},
       "user: the reply does not fit its request: the text departs from the request's user at "
       "offset 12"},
      {"no user",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) { r.setUserId(""); },
       {RecordField::UserId, Props::ReplyMismatch, 0, 0},
       "user: the reply does not fit its request: the text departs from the request's user at "
       "offset 0"},
      {"another delivery mode",
       [](CommonMessageProperties& r, const boost::shared_ptr<Quillnote>&) {
         r.setDeliveryMode(Props::DefaultDelivery);
       },
       {RecordField::DeliveryMode, Props::ReplyMismatch, 0, 0},
       "delivery mode: the reply does not fit its request: it differs from the request's "
       "delivery mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CommonMessageProperties reply = quillnote::replyTo(asked, "stock.level.reply");
    c.change(reply, asked);
    const ValidationResult got = quillnote::checkReply(*asked, reply);
    EXPECT_EQ(got.field, c.expected.field);
    EXPECT_EQ(got.code, c.expected.code);
    EXPECT_EQ(got.offset, c.expected.offset);
    // The session identifier is generated, so whether the changed byte is 'a' or 'b' is known only
    // at run time; it is read back from the reply, and the table's 0 is ignored.
    if (c.expected.field == RecordField::SessionId) {
      EXPECT_EQ(got.byte, static_cast<unsigned char>(reply.getSessionId().getValue()[20]));
    } else {
      EXPECT_EQ(got.byte, c.expected.byte);
    }
    EXPECT_EQ(quillnote::describe(got), c.sentence);
  }
}

// Faults in several fields: the first in RecordField's order is named, and the type is never
// compared.
TEST(CheckReply, TheFirstFieldInOrderDecides) {
  const boost::shared_ptr<Quillnote> asked = request();
  CommonMessageProperties reply = quillnote::replyTo(asked, "any.type.at.all");
  // Faults are added from the last field in the order to the first and none is repaired, so each
  // new one must take the report from the one before. The opposite direction would name the target
  // topic every time.
  reply.setDeliveryMode(Props::DefaultDelivery);
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::DeliveryMode);
  reply.setUserId("x");
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::UserId);
  reply.setSessionId(UUId());
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::SessionId);
  reply.setRelatedToMessage(nullptr);
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::RelatedToMessage);
  reply.setMessageId(asked->getMessageId());
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::MessageId);
  // 0 is a valid priority; the fault is only that the request has 2.
  reply.setPriority(0);
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::Priority);
  reply.setReplyTopic("r");
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::ReplyTopic);
  reply.setTargetTopic("t");
  EXPECT_EQ(quillnote::checkReply(*asked, reply).field, RecordField::TargetTopic);
}

}  // namespace
