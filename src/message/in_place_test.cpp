// Messages built in place against the same messages built from a record: every form must give
// what the record's constructor with those texts gives (fresh, distinct identifiers from one
// clock reading, priority 1, no related message, the default delivery mode) and share the
// payload it was given.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/reply.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>
#include <time.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"

namespace {
// While set, the wall clock that the identifier library reads stands still at this time.
std::atomic<bool> gClockHeld{false};
timespec gHeldTime{};
}  // namespace

// This program's clock_gettime comes before libc's for the libraries it loads, so it can hold
// the clock the identifiers are stamped with; otherwise it is libc's.
extern "C" int clock_gettime(clockid_t clock, timespec* now) {
  using ClockGetTime = int (*)(clockid_t, timespec*);
  static const auto real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
  if (clock == CLOCK_REALTIME && gClockHeld.load()) {
    *now = gHeldTime;
    return 0;
  }
  return real(clock, now);
}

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
       [](const Ptr& p) {
         return boost::make_shared<Quillnote>(InPlace(), kTarget, kType, kReply, p);
       },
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

// The receive side: given identifiers and texts are moved into the message, none copied.
TEST(InPlace, ReceivedValuesAreMovedIntoTheMessage) {
  struct ReceivedForm {
    const char* name;
    boost::shared_ptr<Quillnote> (*build)(UUId, UUId, std::string, std::string, std::string,
                                          std::string, boost::shared_ptr<ISerializable>);
  };
  const ReceivedForm received[] = {
      {"Constructor",
       [](UUId id, UUId session, std::string t, std::string m, std::string r, std::string u,
          boost::shared_ptr<ISerializable> p) {
         return boost::make_shared<Quillnote>(quillnote::InPlace(), std::move(id),
                                              std::move(session), std::move(t), std::move(m),
                                              std::move(r), std::move(u), std::move(p));
       }},
      {"makeMessage",
       [](UUId id, UUId session, std::string t, std::string m, std::string r, std::string u,
          boost::shared_ptr<ISerializable> p) {
         return quillnote::makeMessage(std::move(id), std::move(session), std::move(t),
                                       std::move(m), std::move(r), std::move(u), std::move(p));
       }},
  };
  for (const ReceivedForm& form : received) {
    SCOPED_TRACE(form.name);
    std::string id = "01a29fa3-0a44-731b-9777-5b3326c454f0";
    std::string session = "not even an identifier, and long enough for the heap";
    std::string target = kTarget + ".received", type = kType + ".received",
                reply = kReply + ".received", user = kUser + "-received-long";
    const char* const buffers[] = {id.data(),   session.data(), target.data(),
                                   type.data(), reply.data(),   user.data()};
    const boost::shared_ptr<ISerializable> payload = boost::make_shared<Payload>();
    const boost::shared_ptr<Quillnote> message =
        form.build(UUId(std::move(id)), UUId(std::move(session)), std::move(target),
                   std::move(type), std::move(reply), std::move(user), payload);
    EXPECT_EQ(message.use_count(), 1);
    EXPECT_EQ(message->getPayload(), payload);
    CommonMessageProperties expected(UUId(std::string("01a29fa3-0a44-731b-9777-5b3326c454f0")),
                                     UUId(std::string("not even an identifier, and long enough "
                                                      "for the heap")),
                                     kTarget + ".received", kType + ".received",
                                     kReply + ".received", kUser + "-received-long");
    EXPECT_EQ(message->getProperties(), expected);
    const char* const kept[] = {
        message->getMessageId().getValue().data(), message->getSessionId().getValue().data(),
        message->getTargetTopic().data(),          message->getMessageType().data(),
        message->getReplyTopic().data(),           message->getUserId().data()};
    for (std::size_t i = 0; i < 6; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(kept[i], buffers[i]) << "copied, not moved";
    }
  }
}

// The two record constructors that generate the message identifier only.
TEST(NewIdentifier, SessionAndCopyConstructorsKeepAllButTheMessageIdentifier) {
  CommonMessageProperties source(kTarget, kType, kReply, kUser);
  source.setPriority(0);
  source.setDeliveryMode(static_cast<CommonMessageProperties::DeliveryMode>(5));
  source.setRelatedToMessage(quillnote::makeMessage(kTarget, kType, nullptr));

  const CommonMessageProperties copy(source, quillnote::NewIdentifier());
  CommonMessageProperties expected = source;
  expected.setMessageId(copy.getMessageId());
  EXPECT_EQ(copy, expected);
  EXPECT_NE(copy.getMessageId(), source.getMessageId());
  EXPECT_EQ(copy.getMessageId().getValue().size(), 36u);
  EXPECT_EQ(source.getRelatedToMessage().use_count(), 4) << "source, expected, copy, and ours";

  const CommonMessageProperties next(source.getSessionId(), kReply, kType + ".next", "", kUser);
  CommonMessageProperties expectedNext(kReply, kType + ".next", "", kUser);
  expectedNext.setMessageId(next.getMessageId());
  expectedNext.setSessionId(source.getSessionId());
  EXPECT_EQ(next, expectedNext);
  EXPECT_NE(next.getMessageId(), source.getSessionId());
  EXPECT_EQ(next.getPriority(), 1);
  EXPECT_FALSE(next.getRelatedToMessage());

  // The message's form: a Quillnote with the record copied under a new identifier, whatever
  // the source's type, and the same payload object.
  const boost::shared_ptr<ISerializable> payload = boost::make_shared<Payload>();
  const NullMessage none;
  const Quillnote from(quillnote::InPlace(), none);
  EXPECT_NE(from, none);
  EXPECT_EQ(from.getTargetTopic(), none.getTargetTopic());
  EXPECT_EQ(from.getSessionId(), none.getSessionId());
  const boost::shared_ptr<Quillnote> shared = quillnote::makeMessage(kTarget, kType, payload);
  const Quillnote again(quillnote::InPlace(), *shared);
  EXPECT_EQ(again.getPayload(), payload);
  EXPECT_EQ(payload.use_count(), 3);
}

// The counter of a generated identifier: 14 bits, 2 in the variant digit and 12 after it;
// consecutive identifiers of one thread in one tick differ by 1.
long counterOf(const UUId& id) {
  const std::string& text = id.getValue();
  auto digits = [&](std::size_t at, std::size_t count) {
    return std::stol(text.substr(at, count), nullptr, 16);
  };
  return (digits(19, 1) & 3) << 12 | digits(20, 3);
}

// Each operation generates exactly the identifiers it keeps, counted between two identifiers
// generated around it: a reply or a copy that carries a session over generates one, never one
// that it then overwrites. A new tick (1/4096 ms) reseeds the counter, so the clock is held in
// one tick meanwhile.
TEST(GeneratedIdentifiers, EachOperationGeneratesOnlyWhatItKeeps) {
  struct Derived : Quillnote {};
  const boost::shared_ptr<Quillnote> request =
      quillnote::makeMessage(kTarget, kType, kReply, nullptr);
  struct Operation {
    const char* name;
    std::function<void()> run;
    long generated;
  };
  const Operation operations[] = {
      {"replyTo", [&] { quillnote::replyTo(request, kType); }, 1},
      {"replyTo without a request", [] { quillnote::replyTo(nullptr, kType); }, 2},
      {"clone", [&] { request->clone(); }, 1},
      {"record from texts", [] { CommonMessageProperties record(kTarget, kType); }, 2},
      {"record in a session",
       [&] { CommonMessageProperties record(request->getSessionId(), kTarget, kType, "", ""); }, 1},
      {"message in place", [] { quillnote::makeMessage(kTarget, kType, nullptr); }, 2},
      {"null message", [] { NullMessage none; }, 1},
      {"derived message", [] { Derived derived; }, 1},
  };
  for (const Operation& operation : operations) {
    SCOPED_TRACE(operation.name);
    // A fresh tick for each operation (the counter is reseeded there, far from its end).
    clock_gettime(CLOCK_REALTIME, &gHeldTime);
    gHeldTime.tv_sec += 1;  // after the thread's last tick, so the held time is a new one
    gClockHeld = true;
    const UUId before;
    operation.run();
    const UUId after;
    gClockHeld = false;
    ASSERT_EQ(before.getValue().compare(0, 18, after.getValue(), 0, 18), 0) << "the clock moved";
    EXPECT_EQ(counterOf(after) - counterOf(before) - 1, operation.generated);
  }
}

}  // namespace
