// Many threads at once on one message: every accessor, clone, shared-pointer copies of the
// message, its payload and its related message, and identifier generation. Run under TSan these
// must be silent; the racy control test below shows that TSan is listening.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

using quillnote_test::addressedRecord;
using quillnote_test::Payload;

constexpr int kMinThreads = 8;
constexpr int kRounds = 500;

int threadCount() {
  const int hardware = static_cast<int>(std::thread::hardware_concurrency());
  return std::max(kMinThreads, std::min(hardware, 16));
}

// Holds every thread at the gate until all have started, so that they really run at once.
class StartingGate {
 public:
  explicit StartingGate(int threads) : waiting_(threads) {}
  void arriveAndWait() {
    waiting_.fetch_sub(1);
    while (waiting_.load() > 0) std::this_thread::yield();
  }

 private:
  std::atomic<int> waiting_;
};

template <class Body>
void runOnThreads(int threads, Body body) {
  StartingGate gate(threads);
  std::vector<std::thread> pool;
  pool.reserve(static_cast<std::size_t>(threads));
  for (int t = 0; t < threads; ++t) {
    pool.emplace_back([&gate, &body, t] {
      gate.arriveAndWait();
      body(t);
    });
  }
  for (std::thread& thread : pool) thread.join();
}

TEST(Threads, ReadCloneAndShareOneMessageAtOnce) {
  const auto payload = boost::make_shared<Payload>();
  const auto related = boost::make_shared<Quillnote>(CommonMessageProperties());
  CommonMessageProperties record = addressedRecord();
  record.setRelatedToMessage(related);
  const auto message = boost::make_shared<Quillnote>(record, payload);
  const long payloadUses = payload.use_count();
  const long relatedUses = related.use_count();
  const long messageUses = message.use_count();

  const int threads = threadCount();
  std::vector<int> mismatches(static_cast<std::size_t>(threads), 0);
  runOnThreads(threads, [&](int t) {
    int& wrong = mismatches[static_cast<std::size_t>(t)];
    for (int round = 0; round < kRounds; ++round) {
      boost::shared_ptr<Quillnote> mine = message;  // one more owner, released each round
      Quillnote& m = *mine;
      const Quillnote& view = m;
      wrong += view.getMessageId() != record.getMessageId();
      wrong += view.getMessageType() != record.getMessageType();
      wrong += view.getPriority() != record.getPriority();
      wrong += view.getReplyTopic() != record.getReplyTopic();
      wrong += view.getTargetTopic() != record.getTargetTopic();
      wrong += view.getSessionId() != record.getSessionId();
      wrong += view.getUserId() != record.getUserId();
      wrong += m.getDeliveryMode() != record.getDeliveryMode();
      wrong += view.getDeliveryMode() != record.getDeliveryMode();
      wrong += m.getRelatedToMessage() != related;
      wrong += view.getRelatedToMessage() != related;
      wrong += view.getPayload() != payload;
      wrong += view.getProperties() != record;
      const boost::shared_ptr<Quillnote> copy = view.clone();
      wrong += *copy == view;
      wrong += copy->getSessionId() != record.getSessionId();
      wrong += copy->getPayload() != payload;
      wrong += copy->getRelatedToMessage() != related;
      boost::shared_ptr<ISerializable> payloadRef = view.getPayload();
      boost::shared_ptr<Quillnote> relatedRef = m.getRelatedToMessage();
      payloadRef.reset();
      relatedRef.reset();
    }
  });

  for (int t = 0; t < threads; ++t) EXPECT_EQ(mismatches[static_cast<std::size_t>(t)], 0) << t;
  EXPECT_EQ(payload.use_count(), payloadUses);
  EXPECT_EQ(related.use_count(), relatedUses);
  EXPECT_EQ(message.use_count(), messageUses);
}

TEST(Threads, GenerateIdentifiersAtOnce) {
  const int threads = threadCount();
  std::vector<std::vector<std::string>> made(static_cast<std::size_t>(threads));
  runOnThreads(threads, [&](int t) {
    std::vector<std::string>& mine = made[static_cast<std::size_t>(t)];
    mine.reserve(kRounds);
    for (int round = 0; round < kRounds; ++round) mine.push_back(UUId().getValue());
  });

  std::set<std::string> all;
  for (const std::vector<std::string>& mine : made) {
    EXPECT_TRUE(std::adjacent_find(mine.begin(), mine.end(), std::greater_equal<std::string>()) ==
                mine.end())
        << "each thread's identifiers strictly increase";
    all.insert(mine.begin(), mine.end());
  }
  EXPECT_EQ(all.size(), static_cast<std::size_t>(threads) * kRounds) << "no identifier repeats";
}

// A deliberate data race, to show that a TSan build reports races at all. Disabled: it is not a
// fault of the library. The TSan builds run it on purpose as the CTest test tsan_sees_races,
// which passes only when TSan reports the race; to run it by hand:
//   build/tsan-gcc/tests/quillnote_message_test --gtest_also_run_disabled_tests
//       --gtest_filter='ThreadControl.DISABLED_*'   (one command line)
TEST(ThreadControl, DISABLED_UnsynchronisedCounterIsARace) {
  static long counter = 0;
  runOnThreads(2, [](int) {
    for (int i = 0; i < 1000; ++i) {
      volatile long* racy = &counter;
      *racy = *racy + 1;
    }
  });
  EXPECT_GT(counter, 0);
}

}  // namespace
