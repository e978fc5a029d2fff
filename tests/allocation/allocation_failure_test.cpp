// Every public operation that allocates is run with allocation N failing, for N = 0, 1, 2, ...
// until it completes, once failing only the N-th allocation and once every allocation from N on.
// For each N: the injected exception comes out as it went in, nothing is leaked, the sources of
// copies and clones are unchanged, and an injected failure never goes unreported.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <quillnote/fields.h>
#include <quillnote/message.h>
#include <quillnote/null_message.h>
#include <quillnote/properties.h>
#include <quillnote/results.h>
#include <quillnote/sentinels.h>
#include <quillnote/uuid.h>

#include <cstdio>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "../test_support.h"
#include "counting_allocator.h"

namespace quillnote_alloc {
// Readable parameter names in test listings and CTest.
void PrintTo(Mode mode, std::ostream* out) {
  *out << (mode == Mode::kOnlyNth ? "OnlyNth" : "FromNthOn");
}
}  // namespace quillnote_alloc

namespace {

using quillnote_alloc::InjectedBadAlloc;
using quillnote_alloc::Mode;
using quillnote_alloc::Paused;

const char* modeName(Mode mode) {
  return mode == Mode::kOnlyNth ? "only the N-th allocation fails"
                                : "every allocation from the N-th on fails";
}

// How one armed run of an operation ended.
enum class Ending { kCompleted, kInjected, kPlainBadAlloc, kOther };

struct ArmedRun {
  Ending ending;
  long caughtIndex;  // index() of the InjectedBadAlloc caught, for kInjected
  quillnote_alloc::Report report;
  long leaked;  // live allocations after the run minus before
};

// Runs operation once with allocation n failing as mode says. Nothing here allocates between
// arm() and disarm() but the operation itself.
template <class Operation>
ArmedRun runArmed(Mode mode, long n, Operation&& operation) {
  const long liveBefore = quillnote_alloc::liveAllocations();
  Ending ending = Ending::kCompleted;
  long caughtIndex = -1;
  quillnote_alloc::arm(mode, n);
  try {
    operation();
  } catch (const InjectedBadAlloc& e) {
    ending = Ending::kInjected;
    caughtIndex = e.index();
  } catch (const std::bad_alloc&) {
    ending = Ending::kPlainBadAlloc;
  } catch (...) {
    ending = Ending::kOther;
  }
  const quillnote_alloc::Report report = quillnote_alloc::disarm();
  return ArmedRun{ending, caughtIndex, report, quillnote_alloc::liveAllocations() - liveBefore};
}

// Fails allocation N for N = 0, 1, ... until the operation completes; after every run calls
// checkSources(). Reports each fault as a non-fatal failure and returns the number of allocation
// points of the operation (the allocations of the run that completed).
template <class Operation, class Check>
long failEachAllocation(Mode mode, Operation&& operation, Check&& checkSources) {
  constexpr long kLimit = 10000;  // far above any operation here; stops a runaway loop
  for (long n = 0; n < kLimit; ++n) {
    const ArmedRun run = runArmed(mode, n, operation);
    const std::string at = "with allocation " + std::to_string(n) + " failing";
    if (run.report.injected) {
      switch (run.ending) {
        case Ending::kInjected:
          EXPECT_EQ(run.caughtIndex, n) << at << ": a different injected failure came out";
          break;
        case Ending::kCompleted:
          ADD_FAILURE() << at << ": a failure was injected but not thrown (swallowed)";
          break;
        case Ending::kPlainBadAlloc:
          ADD_FAILURE() << at << ": the injected exception was replaced by another std::bad_alloc";
          break;
        case Ending::kOther:
          ADD_FAILURE() << at << ": the injected exception was replaced by another exception";
          break;
      }
    } else {
      EXPECT_EQ(run.ending, Ending::kCompleted) << at << ": an exception nobody injected";
    }
    EXPECT_EQ(run.leaked, 0) << at << ": live allocations are not back where they were";
    checkSources(at);
    if (!run.report.injected) return run.report.allocations;
  }
  ADD_FAILURE() << "still failing after " << kLimit << " allocations";
  return -1;
}

// What a copy or clone must leave alone: identifiers, texts, numbers, and which objects are
// shared and how often.
struct RecordView {
  std::string messageId, messageType, replyTopic, targetTopic, sessionId, userId;
  int priority;
  int deliveryMode;
  const Quillnote* related;

  bool operator==(const RecordView& o) const {
    return messageId == o.messageId && messageType == o.messageType && replyTopic == o.replyTopic &&
           targetTopic == o.targetTopic && sessionId == o.sessionId && userId == o.userId &&
           priority == o.priority && deliveryMode == o.deliveryMode && related == o.related;
  }
};

// A record, or a message through its own getters (which the library forwards to its record).
template <class RecordOrMessage>
RecordView viewOf(const RecordOrMessage& r) {
  return RecordView{r.getMessageId().getValue(),
                    r.getMessageType(),
                    r.getReplyTopic(),
                    r.getTargetTopic(),
                    r.getSessionId().getValue(),
                    r.getUserId(),
                    r.getPriority(),
                    static_cast<int>(r.getDeliveryMode()),
                    r.getRelatedToMessage().get()};
}

// Every object an operation reads from, built before arming. The texts are longer than the
// small-string buffer, so every copy of them allocates.
struct Sources {
  Sources()
      : target("target://warehouse.stock.levels"),
        type("warehouse.stock.level.request"),
        reply("event://warehouse.stock.replies"),
        user("operator-0042-night-shift"),
        payload(boost::make_shared<quillnote_test::Payload>()),
        related(boost::make_shared<Quillnote>(CommonMessageProperties())),
        record(target, type, reply, user),
        message(),
        nullMessage(boost::make_shared<NullMessage>()),
        identifier() {
    record.setRelatedToMessage(related);
    record.setPriority(0);
    message = boost::make_shared<Quillnote>(record, payload);
    nullMessage->setPayload(payload);
  }

  const std::string target, type, reply, user;
  boost::shared_ptr<quillnote_test::Payload> payload;
  boost::shared_ptr<Quillnote> related;
  CommonMessageProperties record;
  boost::shared_ptr<Quillnote> message;
  boost::shared_ptr<NullMessage> nullMessage;
  UUId identifier;
  bool setValueChangedTarget = false;  // set by the setValue case, which checks on failure
  bool setFieldChangedTarget = false;  // set by the setField cases, which check on failure
  bool readerChanged = false;          // set by the RecordReader case, which checks on failure
};

// setField on a record of short texts (so that a long text needs a block), which must be as it
// was whenever setField throws; in header-safe form a text is decoded into its member, an
// identifier on the stack.
void setFieldCase(Sources& s, quillnote::RecordField field, const std::string& text,
                  bool headerSafe = false) {
  CommonMessageProperties target = [] {
    Paused paused;
    return CommonMessageProperties(UUId(std::string("m")), UUId(std::string("s")), "t", "x");
  }();
  const CommonMessageProperties before = [&target] {
    Paused paused;
    return target;
  }();
  try {
    if (headerSafe) {
      quillnote::setField(target, field, text.data(), text.size(), quillnote::HeaderSafe());
    } else {
      quillnote::setField(target, field, text.data(), text.size());
    }
  } catch (...) {
    if (target != before) s.setFieldChangedTarget = true;
    throw;
  }
}

const std::string kIdentifierText = "01a29fa3-0a44-731b-9777-5b3326c454f0";

// A RecordReader given a whole record's pairs in header-safe form, then finish(): an add that
// throws leaves the reader as it was (that field still absent, the others there), and `out`
// is untouched.
void recordReaderCase(Sources& s) {
  const std::string escapedTarget = "target%3A%2F%2Fwarehouse%20stock%20levels";
  struct Pair {
    quillnote::RecordField field;
    const std::string* value;
  };
  const std::string priority = "0", mode = "0";
  const Pair pairs[] = {{quillnote::RecordField::MessageId, &kIdentifierText},
                        {quillnote::RecordField::MessageType, &s.type},
                        {quillnote::RecordField::Priority, &priority},
                        {quillnote::RecordField::ReplyTopic, &s.reply},
                        {quillnote::RecordField::TargetTopic, &escapedTarget},
                        {quillnote::RecordField::RelatedToMessage, &kIdentifierText},
                        {quillnote::RecordField::SessionId, &kIdentifierText},
                        {quillnote::RecordField::UserId, &s.user},
                        {quillnote::RecordField::DeliveryMode, &mode}};
  quillnote::RecordReader reader{quillnote::HeaderSafe()};
  CommonMessageProperties out = [] {
    Paused paused;
    return quillnote::emptyRecord();
  }();
  std::size_t taken = 0;
  try {
    for (const Pair& pair : pairs) {
      reader.add(pair.field, pair.value->data(), pair.value->size());
      ++taken;
    }
  } catch (...) {
    Paused paused;
    // The pairs before the failed one are there, the failed one and those after it are not (the
    // delivery mode, last, never is): finish() names the first required field not taken.
    const quillnote::RecordField missing = taken == 0   ? quillnote::RecordField::MessageId
                                           : taken <= 2 ? quillnote::RecordField::Priority
                                           : taken <= 6 ? quillnote::RecordField::SessionId
                                                        : quillnote::RecordField::DeliveryMode;
    const quillnote::ValidationResult result = reader.finish(out);
    if (result.code != CommonMessageProperties::FieldMissing || result.field != missing ||
        out != quillnote::emptyRecord())
      s.readerChanged = true;
    throw;
  }
  if (!reader.finish(out).ok() || out.getTargetTopic() != "target://warehouse stock levels")
    s.readerChanged = true;
}

// The state of all sources, compared after every run.
struct SourcesView {
  RecordView record, message, nullMessage;
  std::string identifier;
  long payloadUses, relatedUses, messageUses, nullMessageUses;
  const void* messagePayload;
  const void* nullMessagePayload;

  explicit SourcesView(const Sources& s)
      : record(viewOf(s.record)),
        message(viewOf(*s.message)),
        nullMessage(viewOf(*s.nullMessage)),
        identifier(s.identifier.getValue()),
        payloadUses(s.payload.use_count()),
        relatedUses(s.related.use_count()),
        messageUses(s.message.use_count()),
        nullMessageUses(s.nullMessage.use_count()),
        messagePayload(s.message->getPayload().get()),
        nullMessagePayload(s.nullMessage->getPayload().get()) {}
};

void expectUnchanged(const SourcesView& before, const Sources& s, const std::string& at) {
  const SourcesView now(s);
  EXPECT_TRUE(now.record == before.record) << at << ": the source record changed";
  EXPECT_TRUE(now.message == before.message) << at << ": the source message changed";
  EXPECT_TRUE(now.nullMessage == before.nullMessage) << at << ": the null message changed";
  EXPECT_EQ(now.identifier, before.identifier) << at << ": the source identifier changed";
  EXPECT_EQ(now.payloadUses, before.payloadUses) << at << ": payload use count";
  EXPECT_EQ(now.relatedUses, before.relatedUses) << at << ": related message use count";
  EXPECT_EQ(now.messageUses, before.messageUses) << at << ": message use count";
  EXPECT_EQ(now.nullMessageUses, before.nullMessageUses) << at << ": null message use count";
  EXPECT_EQ(now.messagePayload, before.messagePayload) << at << ": message payload";
  EXPECT_EQ(now.nullMessagePayload, before.nullMessagePayload) << at << ": null message payload";
  EXPECT_FALSE(s.setValueChangedTarget) << at << ": a failed setValue changed the identifier";
  EXPECT_FALSE(s.setFieldChangedTarget) << at << ": a failed setField changed the record";
  EXPECT_FALSE(s.readerChanged) << at << ": a failed add changed the reader";
}

struct Case {
  const char* name;
  void (*operation)(Sources&);
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// Each operation builds what it makes and destroys it again, so a completed run must also end
// with the live count where it started.
const Case kCases[] = {
    {"RecordDefault", [](Sources&) { CommonMessageProperties r; }},
    {"RecordTargetType", [](Sources& s) { CommonMessageProperties r(s.target, s.type); }},
    {"RecordTargetTypeReply",
     [](Sources& s) { CommonMessageProperties r(s.target, s.type, s.reply); }},
    {"RecordAllTexts",
     [](Sources& s) { CommonMessageProperties r(s.target, s.type, s.reply, s.user); }},
    {"RecordCopy", [](Sources& s) { CommonMessageProperties copy(s.record); }},
    {"RecordInSession",
     [](Sources& s) {
       CommonMessageProperties r(s.identifier, s.target, s.type, s.reply, s.user);
     }},
    {"RecordCopyWithNewIdentifier",
     [](Sources& s) { CommonMessageProperties r(s.record, quillnote::NewIdentifier()); }},
    {"MessageInPlaceFromSource", [](Sources& s) { Quillnote m(quillnote::InPlace(), *s.message); }},
    {"RecordAssignment",
     [](Sources& s) {
       CommonMessageProperties target = [] {
         Paused paused;  // the target is set-up, not the operation under test
         return CommonMessageProperties("target://short", "t");
       }();
       target = s.record;
     }},
    {"MessageFromRecord", [](Sources& s) { Quillnote m(s.record); }},
    {"MessageFromRecordAndPayload", [](Sources& s) { Quillnote m(s.record, s.payload); }},
    {"MessageFromNewRecord",
     [](Sources& s) { Quillnote m(CommonMessageProperties(s.target, s.type, s.reply, s.user)); }},
    {"RecordFromReceived",
     [](Sources& s) {
       CommonMessageProperties r(UUId(s.identifier.getValue()), UUId(s.identifier.getValue()),
                                 s.target, s.type, s.reply, s.user);
     }},
    {"Placeholder", [](Sources& s) { quillnote::placeholder(s.identifier); }},
    {"SetFieldText",
     [](Sources& s) { setFieldCase(s, quillnote::RecordField::TargetTopic, s.target); }},
    {"SetFieldIdentifier",
     [](Sources& s) { setFieldCase(s, quillnote::RecordField::SessionId, kIdentifierText); }},
    {"SetFieldRelated",
     [](Sources& s) {
       setFieldCase(s, quillnote::RecordField::RelatedToMessage, kIdentifierText);
     }},
    {"SetFieldHeaderSafeText",
     [](Sources& s) {
       setFieldCase(s, quillnote::RecordField::UserId, "operator%200042%20night%20shift", true);
     }},
    {"SetFieldHeaderSafeRelated",
     [](Sources& s) {
       setFieldCase(s, quillnote::RecordField::RelatedToMessage, "%30" + kIdentifierText.substr(1),
                    true);
     }},
    {"RecordReader", recordReaderCase},
    {"HeaderSafeWalkOfALongText",
     [](Sources& s) {
       const CommonMessageProperties record = [&s] {
         Paused paused;
         CommonMessageProperties r = s.record;
         r.setUserId(std::string(256, ' '));
         return r;
       }();
       std::size_t bytes = 0;
       quillnote::forEachField(
           record,
           [&bytes](quillnote::RecordField, const char*, std::size_t size) { bytes += size; },
           quillnote::HeaderSafe());
     }},
    {"MessageInPlace",
     [](Sources& s) {
       Quillnote m(quillnote::InPlace(), s.target, s.type, s.reply, s.user, s.payload);
     }},
    {"MessageInPlaceThreeTexts",
     [](Sources& s) { Quillnote m(quillnote::InPlace(), s.target, s.type, s.reply, s.payload); }},
    {"MessageInPlaceTwoTexts",
     [](Sources& s) { Quillnote m(quillnote::InPlace(), s.target, s.type, s.payload); }},
    {"MakeMessage",
     [](Sources& s) { quillnote::makeMessage(s.target, s.type, s.reply, s.user, s.payload); }},
    {"MakeMessageThreeTexts",
     [](Sources& s) { quillnote::makeMessage(s.target, s.type, s.reply, s.payload); }},
    {"MakeMessageTwoTexts",
     [](Sources& s) { quillnote::makeMessage(s.target, s.type, s.payload); }},
    {"MessageInPlaceReceived",
     [](Sources& s) {
       Quillnote m(quillnote::InPlace(), s.identifier, s.identifier, s.target, s.type, s.reply,
                   s.user, s.payload);
     }},
    {"MakeMessageReceived",
     [](Sources& s) {
       quillnote::makeMessage(s.identifier, s.identifier, s.target, s.type, s.reply, s.user,
                              s.payload);
     }},
    {"GetProperties", [](Sources& s) { CommonMessageProperties r = s.message->getProperties(); }},
    {"Clone", [](Sources& s) { boost::shared_ptr<Quillnote> c = s.message->clone(); }},
    {"CloneOfNullMessage",
     [](Sources& s) { boost::shared_ptr<Quillnote> c = s.nullMessage->clone(); }},
    {"NullMessage", [](Sources&) { NullMessage n; }},
    {"SharedNullMessage", [](Sources&) { boost::make_shared<NullMessage>(); }},
    {"IdentifierGeneration", [](Sources&) { UUId id; }},
    {"IdentifierCopy", [](Sources& s) { UUId copy(s.identifier); }},
    {"IdentifierSetValue",
     [](Sources& s) {
       UUId target = [] {
         Paused paused;
         UUId shortOne;
         shortOne.setValue("x");
         UUId copy(shortOne);  // a copy holds "x" in place, so setValue below must allocate
         return copy;
       }();
       try {
         target.setValue(s.target);
       } catch (...) {
         if (target.getValue() != "x") s.setValueChangedTarget = true;
         throw;
       }
     }},
};

class AllocationFailure : public ::testing::TestWithParam<std::tuple<Case, Mode>> {
 protected:
  void SetUp() override {
    // The first identifier of a thread maps that thread's generator page with mmap, which the
    // counting allocator does not see. Generating one here, before anything is armed, keeps that
    // one-time mapping out of every run, so each run sees only the operation's own allocations.
    UUId warmUp;
    (void)warmUp;
  }
};

TEST_P(AllocationFailure, PropagatesLeaksNothingAndLeavesSourcesAlone) {
  const Case& c = std::get<0>(GetParam());
  const Mode mode = std::get<1>(GetParam());
  Sources sources;
  const SourcesView before(sources);
  const long points = failEachAllocation(
      mode, [&] { c.operation(sources); },
      [&](const std::string& at) { expectUnchanged(before, sources, at); });
  // An operation with no allocation point would pass trivially: every one here allocates.
  EXPECT_GT(points, 0) << c.name << " allocated nothing: is the counting allocator linked?";
  std::printf("%s, %s: %ld allocation points\n", c.name, modeName(mode), points);
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, AllocationFailure,
                         ::testing::Combine(::testing::ValuesIn(kCases),
                                            ::testing::Values(Mode::kOnlyNth, Mode::kFromNthOn)),
                         [](const ::testing::TestParamInfo<std::tuple<Case, Mode>>& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) == Mode::kOnlyNth ? "_OnlyNth"
                                                                             : "_FromNthOn");
                         });

// The replacement is really in use, by this binary and by both libraries.
TEST(AllocationProbe, EveryFormIsCountedAndInjectionReachesTheLibraries) {
  struct alignas(64) Wide {
    char bytes[64];
  };
  const long start = quillnote_alloc::liveAllocations();
  void* volatile single = ::operator new(24);
  void* volatile array = ::operator new[](24);
  void* volatile nothrowSingle = ::operator new(24, std::nothrow);
  void* volatile alignedSingle = ::operator new (sizeof(Wide), std::align_val_t{alignof(Wide)});
  EXPECT_EQ(quillnote_alloc::liveAllocations(), start + 4);
  ::operator delete(single);
  ::operator delete[](array);
  ::operator delete(nothrowSingle, std::nothrow);
  ::operator delete (alignedSingle, std::align_val_t{alignof(Wide)});
  EXPECT_EQ(quillnote_alloc::liveAllocations(), start);

  const ArmedRun inIdentifierLibrary = runArmed(Mode::kOnlyNth, 0, [] { UUId id; });
  EXPECT_EQ(inIdentifierLibrary.ending, Ending::kInjected);
  const ArmedRun inMessageLibrary = runArmed(Mode::kOnlyNth, 1, [] { CommonMessageProperties r; });
  EXPECT_EQ(inMessageLibrary.ending, Ending::kInjected);
  EXPECT_EQ(inMessageLibrary.caughtIndex, 1);

  quillnote_alloc::arm(Mode::kOnlyNth, 0);
  void* volatile refused = ::operator new(24, std::nothrow);
  const quillnote_alloc::Report report = quillnote_alloc::disarm();
  EXPECT_EQ(refused, nullptr);
  EXPECT_TRUE(report.injected);
}

// The validators are pure: no allocation, for any text. Every length up to past the limit, valid
// and with a bad byte first, in the middle and last, through each validator, counted in one armed
// run; a failing allocation would also come out as an injected exception.
TEST(ValidatorAllocation, ValidatorsNeverAllocate) {
  std::vector<std::string> texts;
  for (std::size_t length = 0; length <= 300; ++length) {
    const std::string valid(length, 'a');
    texts.push_back(valid);
    for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
      if (length == 0) break;
      std::string bad = valid;
      bad[at] = ' ';
      texts.push_back(bad);
    }
  }
  int checked = 0;
  const ArmedRun run = runArmed(Mode::kFromNthOn, 0, [&texts, &checked] {
    for (const std::string& text : texts) {
      checked += CommonMessageProperties::validateType(text) +
                     CommonMessageProperties::validateTopic(text, false) +
                     CommonMessageProperties::validateTopic(text, true) >=
                 0;
    }
    for (const int priority : {-1, 0, 1, 2, 3}) {
      checked += CommonMessageProperties::validatePriority(priority) >= 0;
    }
  });
  EXPECT_EQ(run.ending, Ending::kCompleted);
  EXPECT_EQ(run.report.allocations, 0);
  EXPECT_EQ(checked, static_cast<int>(texts.size()) + 5);  // every call ran
}

// Runs failEachAllocation over a faulty operation: the harness must report the fault as message.
template <class Operation>
void expectHarnessReports(Operation faulty, const char* message) {
  EXPECT_NONFATAL_FAILURE(failEachAllocation(Mode::kOnlyNth, faulty, [](const std::string&) {}),
                          message);
}

// The harness itself catches each kind of fault, so a passing run above means something.
TEST(AllocationHarness, ReportsLeaksSwallowedAndReplacedFailures) {
  expectHarnessReports(
      [] {
        std::string* text = new std::string(40, 'x');
        UUId id;  // when this fails, text is lost
        delete text;
      },
      "live allocations are not back");
  expectHarnessReports(
      [] {
        try {
          UUId id;
        } catch (const std::bad_alloc&) {
        }
      },
      "injected but not thrown");
  expectHarnessReports(
      [] {
        try {
          UUId id;
        } catch (const std::bad_alloc&) {
          throw std::bad_alloc();
        }
      },
      "replaced by another std::bad_alloc");
}

}  // namespace
