// The helpers under allocation failure: replyTo with each of its allocations failing in turn
// propagates the injected exception, leaks nothing and leaves the request alone; the helpers
// that only read (validate, isNull, the pointer-and-length validators) allocate nothing at all.
#include <gtest/gtest.h>

#include <quillnote/fields.h>
#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/reply.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>
#include <quillnote/validation.h>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../test_support.h"
#include "counting_allocator.h"

namespace {

using quillnote_alloc::InjectedBadAlloc;
using quillnote_alloc::Mode;

// The object replyTo works on, plus a second handle on its payload, so the tests can check
// reference counts from outside: message is held once, payload twice (here and by the message).
struct Request {
  Request()
      : payload(boost::make_shared<quillnote_test::Payload>()),
        message(boost::make_shared<Quillnote>(quillnote_test::addressedRecord(), payload)),
        type("stock.level.reply.with.a.long.type") {}
  // Declared before message because members are initialised in declaration order and message is
  // built from payload.
  boost::shared_ptr<quillnote_test::Payload> payload;
  boost::shared_ptr<Quillnote> message;
  const std::string type;
};

// Runs replyTo again and again, failing allocation 0, then 1, and so on, until a run gets through
// untouched. After each run it compares live blocks, reference counts and the request's texts with
// their state before.
TEST(HelpersAllocationFailure, ReplyToPropagatesLeaksNothingAndLeavesTheRequestAlone) {
  for (const Mode mode : {Mode::kOnlyNth, Mode::kFromNthOn}) {
    const Request request;
    const std::string before = request.message->getMessageId().getValue() + " " +
                               request.message->getReplyTopic() + " " +
                               request.message->getSessionId().getValue();
    bool completed = false;
    long n = 0;
    // If replyTo makes k allocations, runs 0 to k-1 fail and run k completes; the final ++n then
    // leaves n at k+1, so n >= 5 below means at least four failure points. The cap of 1000 ends
    // the loop if no run ever completes.
    for (; n < 1000 && !completed; ++n) {
      const long liveBefore = quillnote_alloc::liveAllocations();
      bool injectedCaught = false, otherCaught = false;
      long caughtIndex = -1;
      quillnote_alloc::arm(mode, n);
      try {
        // The reply lives only inside the try block. It is destroyed before the live count is
        // read, so a completed run must also come out at zero blocks and with no extra reference
        // to the request.
        const CommonMessageProperties reply = quillnote::replyTo(request.message, request.type);
        completed = reply.getRelatedToMessage() == request.message;
      } catch (const InjectedBadAlloc& e) {
        injectedCaught = true;
        caughtIndex = e.index();
      } catch (...) {
        otherCaught = true;
      }
      const quillnote_alloc::Report report = quillnote_alloc::disarm();
      // Taken before SCOPED_TRACE, whose text is built from strings that may hold blocks of their
      // own and would distort the difference.
      const long leaked = quillnote_alloc::liveAllocations() - liveBefore;
      SCOPED_TRACE("allocation " + std::to_string(n) +
                   (mode == Mode::kOnlyNth ? " alone fails" : " and later ones fail"));
      EXPECT_FALSE(otherCaught);
      // Injected but not caught means replyTo hid the failure; caught without an injection means
      // the exception did not come from this run.
      EXPECT_EQ(report.injected, injectedCaught) << "a failure was swallowed or made up";
      if (injectedCaught) {
        // In kFromNthOn mode this also catches a retry: code that swallowed failure n and
        // allocated again would surface with index n+1 or higher.
        EXPECT_EQ(caughtIndex, n);
      }
      // A refused allocation does not raise the live count, so zero means that each block obtained
      // before the failure was given back.
      EXPECT_EQ(leaked, 0) << "something leaked";
      EXPECT_EQ(request.message.use_count(), 1) << "a reference to the request was left behind";
      EXPECT_EQ(request.payload.use_count(), 2);
      EXPECT_EQ(request.message->getMessageId().getValue() + " " +
                    request.message->getReplyTopic() + " " +
                    request.message->getSessionId().getValue(),
                before);
      if (completed) {
        // A run that completes despite an injected failure has absorbed it, even if the reply
        // looks right.
        EXPECT_FALSE(report.injected);
      }
    }
    EXPECT_TRUE(completed);
    // Both identifiers, the target topic, the type, the user and the session copy: at least four
    // of them allocate, so the loop really went through several failure points.
    EXPECT_GE(n, 5);
  }
}

// The inputs are built before arming and the results are checked after disarming, so only the
// helpers' own allocations fall in between. Refused allocations are counted too, so one that a
// helper caught and hid would still show in the report.
TEST(HelpersAllocationFailure, ReadingHelpersAllocateNothing) {
  const NullMessage none;
  const Request request;
  CommonMessageProperties invalid = quillnote_test::addressedRecord();
  // The 200 letters occupy offsets 0 to 199, so the first space sits at offset 200, the position
  // validate has to report.
  invalid.setTargetTopic(std::string(200, 'a') + " and more text past the first block");
  const CommonMessageProperties valid = quillnote_test::addressedRecord();
  const std::string longTopic(255, 't');

  quillnote_alloc::arm(Mode::kFromNthOn, 0);
  const quillnote::ValidationResult validResult = quillnote::validate(valid);
  const quillnote::ValidationResult invalidResult = quillnote::validate(invalid);
  const quillnote::ValidationResult messageResult = quillnote::validate(*request.message);
  const bool noneIsNull = quillnote::isNull(none);
  const bool requestIsNull = quillnote::isNull(*request.message);
  const auto typeCode = quillnote::validateType(longTopic.data(), longTopic.size());
  const auto topicCode = quillnote::validateTopic(longTopic.data(), longTopic.size(), false);
  const auto viewCode = quillnote::validateTopic(std::string_view(longTopic), true);
  const quillnote_alloc::Report report = quillnote_alloc::disarm();

  EXPECT_EQ(report.allocations, 0);
  EXPECT_TRUE(validResult.ok());
  EXPECT_EQ(invalidResult.offset, 200u);
  EXPECT_TRUE(messageResult.ok());
  EXPECT_TRUE(noneIsNull);
  EXPECT_FALSE(requestIsNull);
  EXPECT_EQ(typeCode, CommonMessageProperties::NoError);
  EXPECT_EQ(topicCode, CommonMessageProperties::NoError);
  EXPECT_EQ(viewCode, CommonMessageProperties::NoError);
}

// The receive side's readers allocate nothing, and a record built from received values moved in
// allocates nothing of its own: each text keeps the block it arrived in.
TEST(HelpersAllocationFailure, ReceiveSideReadersAndMovedTextsAllocateNothing) {
  const Request request;
  const std::string key = "relatedToMessage";
  const std::string identifier = request.message->getMessageId().getValue();
  const boost::shared_ptr<Quillnote> stand =
      quillnote::placeholder(request.message->getMessageId());
  CommonMessageProperties related = quillnote_test::addressedRecord();
  related.setRelatedToMessage(stand);
  const Quillnote message(related);
  // These texts are longer than the small-string buffers of the common standard libraries, so each
  // owns a heap block. Short texts would pass the test even if they were copied.
  std::string messageText = identifier, sessionText = identifier;
  std::string target(200, 't'), type(100, 'y'), reply(150, 'r'), user(120, 'u');
  UUId session(std::string(36, 'f'));

  std::size_t bytes = 0;
  quillnote_alloc::arm(Mode::kFromNthOn, 0);
  const quillnote::RecordField field = quillnote::fieldFromKey(key.data(), key.size());
  const char* const back = quillnote::fieldKey(field);
  const auto identifierCode = quillnote::validateIdentifier(identifier.data(), identifier.size());
  // Has to run before target is moved into received below. Its 200 bytes serve here as an
  // identifier that is too long.
  const auto longCode = quillnote::validateIdentifier(target.data(), target.size());
  const auto count = [&bytes](quillnote::RecordField, const char*, std::size_t size) {
    bytes += size;
  };
  quillnote::forEachField(related, count);
  quillnote::forEachField(message, count);
  const bool isStand = quillnote::isPlaceholder(*stand) && !quillnote::isPlaceholder(message);
  CommonMessageProperties received(UUId(std::move(messageText)), UUId(std::move(sessionText)),
                                   std::move(target), std::move(type), std::move(reply),
                                   std::move(user));
  // Replaces the session identifier set by the constructor, so moving through the setter is
  // covered as well.
  received.setSessionId(std::move(session));
  const quillnote_alloc::Report report = quillnote_alloc::disarm();

  EXPECT_EQ(report.allocations, 0);
  EXPECT_EQ(field, quillnote::RecordField::RelatedToMessage);
  EXPECT_EQ(back, key);
  EXPECT_EQ(identifierCode, CommonMessageProperties::NoError);
  EXPECT_EQ(longCode, CommonMessageProperties::ValueTooLong);
  // Shows that the walks really handed out text; a walk that visited nothing would also allocate
  // nothing.
  EXPECT_GT(bytes, 2 * 36u);
  EXPECT_TRUE(isStand);
  EXPECT_EQ(received.getTargetTopic(), std::string(200, 't'));
  EXPECT_EQ(received.getSessionId().getValue(), std::string(36, 'f'));
}

// The header-safe walk allocates nothing for texts of up to 255 bytes, escaped or not; a
// RecordReader allocates only what it keeps: as many blocks as setField into an empty record
// takes for the same fields, in either form, and nothing to be made, emptied or finished.
TEST(HelpersAllocationFailure, HeaderSafeWalkAndRecordReaderAllocateOnlyWhatTheyKeep) {
  CommonMessageProperties record(UUId(std::string("01a29fa3-0a44-731b-9777-5b3326c454f0")),
                                 UUId(std::string("01a29fa3-0a44-731c-a489-ac8f59304816")),
                                 std::string(255, ' '), "stock level \"request\" 100%",
                                 "event://warehouse.stock.replies",
                                 "Zo\xc3\xab \xc3\x85ngstr\xc3\xb6m");
  record.setRelatedToMessage(quillnote::placeholder(record.getSessionId()));
  using Pairs = std::vector<std::pair<quillnote::RecordField, std::string>>;
  // Copies of each field in both forms, made up front so that feeding the readers later needs no
  // new strings while the thread is armed.
  Pairs plain, safe;
  quillnote::forEachField(
      record, [&plain](quillnote::RecordField field, const char* data, std::size_t size) {
        plain.emplace_back(field, std::string(data, size));
      });
  quillnote::forEachField(
      record,
      [&safe](quillnote::RecordField field, const char* data, std::size_t size) {
        safe.emplace_back(field, std::string(data, size));
      },
      quillnote::HeaderSafe());
  ASSERT_GT(safe[4].second.size(), 255u);  // the target topic, escaped, beyond 255 bytes

  std::size_t bytes = 0;
  quillnote_alloc::arm(Mode::kFromNthOn, 0);
  quillnote::forEachField(
      record, [&bytes](quillnote::RecordField, const char*, std::size_t size) { bytes += size; },
      quillnote::HeaderSafe());
  const quillnote_alloc::Report walk = quillnote_alloc::disarm();
  EXPECT_EQ(walk.allocations, 0);
  // Unescaped, the texts come to about 435 bytes (three identifiers of 36, then 255, 26, 31 and
  // 15), so passing 765 takes escaped output.
  EXPECT_GT(bytes, 3 * 255u);

  // setField into an empty record: the baseline of what keeping these fields costs.
  CommonMessageProperties bySetField = quillnote::emptyRecord();
  // Allocations are numbered from 0, so index -1 is never reached in kOnlyNth mode: this counts
  // without failing anything.
  quillnote_alloc::arm(Mode::kOnlyNth, -1);
  for (const auto& pair : plain)
    quillnote::setField(bySetField, pair.first, pair.second.data(), pair.second.size());
  const long kept = quillnote_alloc::disarm().allocations;
  EXPECT_GE(kept, 5);  // two identifiers, the placeholder and its identifier, the long texts

  for (const Pairs* pairs : {&plain, &safe}) {
    SCOPED_TRACE(pairs == &plain ? "plain" : "header-safe");
    CommonMessageProperties out = quillnote::emptyRecord();
    quillnote_alloc::arm(Mode::kOnlyNth, -1);
    // Both readers are made while armed, in each round, so an allocation by either constructor
    // would push the count above kept.
    quillnote::RecordReader plainReader;
    quillnote::RecordReader safeReader{quillnote::HeaderSafe()};
    quillnote::RecordReader& reader = pairs == &plain ? plainReader : safeReader;
    bool allTaken = true;
    for (const auto& pair : *pairs) {
      const char* const key = quillnote::fieldKey(pair.first);
      // Uses &= so that add still runs for the remaining fields after one is refused; && with the
      // call on its right would skip them and change the count.
      allTaken &= reader.add(key, std::strlen(key), pair.second.data(), pair.second.size()).ok();
    }
    const quillnote_alloc::Report filled = quillnote_alloc::disarm();
    // Arming again restarts the count at 0, which separates the cost of finish from that of add,
    // and now any allocation fails.
    quillnote_alloc::arm(Mode::kFromNthOn, 0);
    const bool finished = reader.finish(out).ok();
    const quillnote_alloc::Report finish = quillnote_alloc::disarm();
    EXPECT_TRUE(allTaken);
    EXPECT_TRUE(finished);
    EXPECT_EQ(filled.allocations, kept);
    EXPECT_EQ(finish.allocations, 0);
    EXPECT_EQ(out.getTargetTopic(), record.getTargetTopic());
    EXPECT_EQ(out.getUserId(), record.getUserId());
  }
}

// A release cannot fail. Releasing a message whose related message carries a payload that holds
// many chains puts off more links than the thread keeps in place; with every allocation refused
// the list cannot grow, so each of those links is released where it is, and all is released.
struct ChainsPayload : ISerializable {
  std::vector<boost::shared_ptr<Quillnote>> chains;
};

// Builds outer, which links to carrier, whose payload holds eight chains of ten messages each.
// Dropping outer must release them all while no allocation succeeds.
TEST(HelpersAllocationFailure, ReleaseIsCompleteWhenThePutOffListCannotGrow) {
  constexpr std::size_t kChains = 8;
  bool gone[kChains] = {};
  std::vector<boost::weak_ptr<Quillnote>> watch;
  auto payload = boost::make_shared<ChainsPayload>();
  for (std::size_t i = 0; i < kChains; ++i) {
    // Scoped to one pass: record still refers to the chain's second newest message after the loop
    // below, and that reference must go before the release is tested.
    CommonMessageProperties record;
    boost::shared_ptr<Quillnote> newest = boost::make_shared<Quillnote>(
        record, boost::make_shared<quillnote_test::Payload>(&gone[i]));
    // Each pass puts a new message in front of the chain: one message with a payload plus nine
    // links makes ten.
    for (int link = 1; link < 10; ++link) {
      record.setRelatedToMessage(std::move(newest));
      newest = boost::make_shared<Quillnote>(record);
    }
    // A weak pointer, so watching does not keep the chain alive. It is taken before the move,
    // which empties newest.
    watch.push_back(newest);
    payload->chains.push_back(std::move(newest));
  }
  CommonMessageProperties carrierRecord;
  // payload, carrier and carrierRecord are handed on by move; a reference left in one of them
  // would keep the chains alive past outer.reset().
  auto carrier = boost::make_shared<Quillnote>(carrierRecord, std::move(payload));
  carrierRecord.setRelatedToMessage(std::move(carrier));
  auto outer = boost::make_shared<Quillnote>(std::move(carrierRecord));

  const long liveBefore = quillnote_alloc::liveAllocations();
  quillnote_alloc::arm(Mode::kFromNthOn, 0);
  // The release runs in destructors, which are noexcept by default, so a refused allocation has to
  // be dealt with inside the walk; an escaping exception would end the process.
  outer.reset();
  const quillnote_alloc::Report report = quillnote_alloc::disarm();

  EXPECT_TRUE(report.injected) << "the put-off list never tried to grow";
  // Only a drop is expected, not an exact number: make_shared keeps object and counts in one
  // block, and the weak pointers in watch still hold the blocks of the eight newest messages.
  EXPECT_LT(quillnote_alloc::liveAllocations(), liveBefore);
  for (std::size_t i = 0; i < kChains; ++i) {
    SCOPED_TRACE(i);
    // The two checks cover both ends of a chain: watch follows its newest message, gone the
    // payload of its oldest.
    EXPECT_TRUE(watch[i].expired());
    EXPECT_TRUE(gone[i]);
  }
}

}  // namespace
