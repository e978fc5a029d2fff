// The helpers beside what a component writes without them: replyTo against the same record
// built by hand, whole-record validation on a valid record and on one whose target topic fails
// at its last byte, and printing a message against streaming its fields by hand.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <memory>
#include <string>

#include "support.h"

namespace {

namespace qb = quillnote::bench;

boost::shared_ptr<Quillnote> request() {
  return boost::make_shared<Quillnote>(CommonMessageProperties(qb::targetTopic(), qb::messageType(),
                                                               qb::replyTopic(), qb::userId()));
}

// A reply's own blocks: its target topic (the request's reply topic), type and user where they
// do not fit the small-string buffer, and its two generated identifiers. The session copy goes
// over the generated identifier of the same length and allocates nothing.
int replyAllocations() {
  return qb::isHeapText(qb::replyTopic().size()) + qb::isHeapText(qb::messageType().size()) +
         qb::isHeapText(qb::userId().size()) + 2;
}

template <class State>
void BM_ReplyQuillnote(State& state) {
  const boost::shared_ptr<Quillnote> source = request();
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    CommonMessageProperties reply = quillnote::replyTo(source, qb::messageType());
    benchmark::DoNotOptimize(&reply);
  }
  qb::reportAllocations(state, before, replyAllocations());
}
QN_CASE(BM_ReplyQuillnote, "Reply", "quillnote");

template <class State>
void BM_ReplyByHand(State& state) {
  const boost::shared_ptr<Quillnote> source = request();
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    CommonMessageProperties reply(source->getReplyTopic(), qb::messageType());
    reply.setRelatedToMessage(source);
    reply.setSessionId(source->getSessionId());
    reply.setUserId(source->getUserId());
    reply.setPriority(source->getPriority());
    reply.setDeliveryMode(source->getDeliveryMode());
    benchmark::DoNotOptimize(&reply);
  }
  qb::reportAllocations(state, before, replyAllocations());
}
QN_CASE(BM_ReplyByHand, "Reply", "by hand");

template <class State>
void BM_ReplyFloor(State& state) {
  qb::Floors floors;
  const boost::shared_ptr<Quillnote> source = request();
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    qb::Floors::Reply reply =
        floors.reply(source->getSessionId().getValue(), source->getReplyTopic(),
                     source->getUserId(), qb::messageType(), source);
    benchmark::DoNotOptimize(&reply);
  }
  qb::reportAllocations(state, before, replyAllocations());
}
QN_CASE(BM_ReplyFloor, "Reply", "floor: reply");

// Arg 0: a valid record; arg 1: its 31-byte target topic fails at the last byte, the worst case
// for finding the offset.
template <class State>
void BM_ValidateRecord(State& state) {
  CommonMessageProperties record(qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                 qb::userId());
  if (state.range(0) == 1) record.setTargetTopic(qb::targetTopic().substr(1) + " ");
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(&record);
    quillnote::ValidationResult result = quillnote::validate(record);
    benchmark::DoNotOptimize(&result);
  }
  qb::reportAllocations(state, before, 0);
}
QN_CASE_ARG(BM_ValidateRecord, "Validate record", "quillnote", 0);
QN_CASE_ARG(BM_ValidateRecord, "Validate record, last target byte bad", "quillnote", 1);

// The four validators called one after another, as a component checks a record without
// validate(): the same work on a valid record, without the offset.
template <class State>
void BM_ValidateRecordByHand(State& state) {
  const CommonMessageProperties record(qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                       qb::userId());
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    benchmark::DoNotOptimize(&record);
    bool ok = CommonMessageProperties::validateType(record.getMessageType()) ==
                  CommonMessageProperties::NoError &&
              CommonMessageProperties::validateTopic(record.getTargetTopic(), false) ==
                  CommonMessageProperties::NoError &&
              CommonMessageProperties::validateTopic(record.getReplyTopic(), true) ==
                  CommonMessageProperties::NoError &&
              CommonMessageProperties::validatePriority(record.getPriority()) ==
                  CommonMessageProperties::NoError;
    benchmark::DoNotOptimize(ok);
  }
  qb::reportAllocations(state, before, 0);
}
QN_CASE(BM_ValidateRecordByHand, "Validate record", "four validators by hand");

// The message is related to another, so every field is written, to a stream that keeps nothing
// (texts.h): the printer's work, not a buffer's.
struct PrintFixture {
  PrintFixture()
      : related(request()),
        message(
            [this] {
              CommonMessageProperties record(qb::targetTopic(), qb::messageType(), qb::replyTopic(),
                                             qb::userId());
              record.setRelatedToMessage(related);
              return record;
            }(),
            boost::make_shared<ISerializable>()) {}
  boost::shared_ptr<Quillnote> related;
  Quillnote message;
  qb::NullStream out;
};

template <class State>
void BM_PrintQuillnote(State& state) {
  PrintFixture f;
  f.out << f.message;
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    f.out << f.message;
    benchmark::DoNotOptimize(&f.out);
  }
  qb::reportAllocations(state, before, 0);
}
QN_CASE(BM_PrintQuillnote, "Print message", "quillnote");

template <class State>
void BM_PrintFloor(State& state) {
  PrintFixture f;
  qb::Floors floors;
  const std::string* const texts[] = {&f.message.getMessageId().getValue(),
                                      &f.message.getMessageType(),
                                      &f.message.getReplyTopic(),
                                      &f.message.getTargetTopic(),
                                      &f.related->getMessageId().getValue(),
                                      &f.message.getSessionId().getValue(),
                                      &f.message.getUserId()};
  floors.print(f.out, texts, 7);
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    floors.print(f.out, texts, 7);
    benchmark::DoNotOptimize(&f.out);
  }
  qb::reportAllocations(state, before, 0);
}
QN_CASE(BM_PrintFloor, "Print message", "floor: print");

// What a component writes today: every field streamed with operator<<, texts quoted but not
// escaped.
template <class State>
void BM_PrintByHand(State& state) {
  PrintFixture f;
  auto print = [](std::ostream& out, const Quillnote& m) {
    const boost::shared_ptr<Quillnote> related = m.getRelatedToMessage();
    out << "Quillnote{messageId=\"" << m.getMessageId() << "\", messageType=\""
        << m.getMessageType() << "\", priority=" << m.getPriority() << ", replyTopic=\""
        << m.getReplyTopic() << "\", targetTopic=\"" << m.getTargetTopic()
        << "\", relatedToMessage=\"" << related->getMessageId() << "\", sessionId=\""
        << m.getSessionId() << "\", userId=\"" << m.getUserId()
        << "\", deliveryMode=" << static_cast<int>(m.getDeliveryMode())
        << (m.getPayload() ? ", payload=present}" : ", payload=absent}");
  };
  print(f.out, f.message);
  const auto before = qb::allocationsOnThisThread();
  for ([[maybe_unused]] auto _ : state) {
    print(f.out, f.message);
    benchmark::DoNotOptimize(&f.out);
  }
  qb::reportAllocations(state, before, 0);
}
QN_CASE(BM_PrintByHand, "Print message", "by hand");

}  // namespace
