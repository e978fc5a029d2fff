// Order across threads and processes of one host: an identifier made after another one has
// arrived sorts after it, because the time field carries the tick (1/4096 ms) of the shared
// clock. Within one tick identifiers of different generators sort by their random counters
// (uuid.h states this limit), so each case leaves more than a tick between the two readings: a
// wait of 2 us, or a hand-over through a pipe, which wakes a sleeping reader (microseconds).
#include <quillnote/uuid.h>

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>

#include "identifier_test_support.h"

namespace {

std::int64_t nowNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// One identifier handed over at a time, in memory both sides see (a thread's, or pages shared
// with a forked child). The receiver waits 2 us after it arrives, makes its own and counts the
// ones that sort before what they answer.
struct HandOver {
  std::atomic<std::uint32_t> sent{0};
  std::atomic<std::uint32_t> answered{0};
  std::atomic<std::uint32_t> reversed{0};
  char text[36];
  char firstReversed[2][36];
};
static_assert(std::atomic<std::uint32_t>::is_always_lock_free, "shared with a forked child");

// False if the other side has not moved for 10 s (it failed or ended): the rounds stop there,
// and the count of answered rounds tells.
bool spinUntil(const std::atomic<std::uint32_t>& value, std::uint32_t wanted) {
  const std::int64_t giveUp = nowNanoseconds() + 10 * std::int64_t{1000000000};
  while (value.load(std::memory_order_acquire) != wanted) {
    if (nowNanoseconds() > giveUp) return false;
    std::this_thread::yield();
  }
  return true;
}

void sendRounds(HandOver& slot, std::uint32_t rounds) {
  for (std::uint32_t round = 1; round <= rounds; ++round) {
    const UUId id;
    std::memcpy(slot.text, id.getValue().data(), 36);
    slot.sent.store(round, std::memory_order_release);
    if (!spinUntil(slot.answered, round)) return;
  }
}

void answerRounds(HandOver& slot, std::uint32_t rounds) {
  for (std::uint32_t round = 1; round <= rounds; ++round) {
    if (!spinUntil(slot.sent, round)) return;
    const std::string received(slot.text, 36);
    const std::int64_t arrived = nowNanoseconds();
    while (nowNanoseconds() < arrived + 2000) {
    }
    const UUId answer;
    if (!(UUId(received) < answer)) {
      if (slot.reversed.fetch_add(1) == 0) {
        std::memcpy(slot.firstReversed[0], received.data(), 36);
        std::memcpy(slot.firstReversed[1], answer.getValue().data(), 36);
      }
    }
    slot.answered.store(round, std::memory_order_release);
  }
}

::testing::AssertionResult noneReversed(const HandOver& slot, std::uint32_t rounds) {
  if (slot.answered.load() != rounds)
    return ::testing::AssertionFailure() << slot.answered.load() << " of " << rounds << " answered";
  if (slot.reversed.load() == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << slot.reversed.load() << " of " << rounds << " sort before what they answer, first "
         << std::string(slot.firstReversed[1], 36) << " before "
         << std::string(slot.firstReversed[0], 36);
}

constexpr std::uint32_t kHandOvers = 20000;

TEST(IdentifierOrder, MadeTwoMicrosecondsAfterAnotherThreadsItSortsAfterIt) {
  HandOver slot;
  std::thread receiver([&slot] { answerRounds(slot, kHandOvers); });
  sendRounds(slot, kHandOvers);
  receiver.join();
  EXPECT_TRUE(noneReversed(slot, kHandOvers));
}

TEST(IdentifierOrder, MadeTwoMicrosecondsAfterAnotherProcesssItSortsAfterIt) {
  void* shared =
      mmap(nullptr, sizeof(HandOver), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(shared, MAP_FAILED);
  auto* slot = new (shared) HandOver;
  (void)UUId();  // the parent's generator is in use before the fork
  ChildProcess child([slot](int) { answerRounds(*slot, kHandOvers); });
  sendRounds(*slot, kHandOvers);
  std::string unused;
  EXPECT_TRUE(child.finish(unused));
  EXPECT_TRUE(noneReversed(*slot, kHandOvers));
  slot->~HandOver();
  munmap(shared, sizeof(HandOver));
}

// Request and reply through a pair of pipes, as a service hands them over: the replier reads a
// request, answers at once with an identifier of its own; the requester reads the reply.
bool readExactly(int fd, char* out, std::size_t size) {
  while (size > 0) {
    const ssize_t n = read(fd, out, size);
    if (n <= 0) return false;
    out += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Answers requests on `in` with replies on `out` until `in` closes.
void reply(int in, int out) {
  char request[36];
  while (readExactly(in, request, sizeof request)) writeAllOrExit(out, UUId().getValue());
  close(out);
}

constexpr int kRequests = 10000;

// Sends kRequests requests through `out` and checks each reply read from `in`.
void request(int out, int in) {
  int reversed = 0;
  std::string first;
  for (int i = 0; i < kRequests; ++i) {
    const UUId id;
    writeAllOrExit(out, id.getValue());
    char text[36];
    ASSERT_TRUE(readExactly(in, text, sizeof text)) << "no reply to request " << i;
    const UUId answer(std::string(text, sizeof text));
    ASSERT_TRUE(isCanonicalV7(answer.getValue()));
    if (!(id < answer) && reversed++ == 0) first = answer.getValue() + " before " + id.getValue();
  }
  EXPECT_EQ(reversed, 0) << "replies sorted before their requests, first " << first;
}

struct Pipes {
  int toReplier[2] = {-1, -1};
  int toRequester[2] = {-1, -1};
  bool open() { return pipe(toReplier) == 0 && pipe(toRequester) == 0; }
};

TEST(IdentifierOrder, NoReplyOnAnotherThreadSortsBeforeItsRequest) {
  Pipes pipes;
  ASSERT_TRUE(pipes.open());
  std::thread replier([&pipes] { reply(pipes.toReplier[0], pipes.toRequester[1]); });
  request(pipes.toReplier[1], pipes.toRequester[0]);
  close(pipes.toReplier[1]);
  replier.join();
  close(pipes.toReplier[0]);
  close(pipes.toRequester[0]);
}

TEST(IdentifierOrder, NoReplyFromAnotherProcessSortsBeforeItsRequest) {
  Pipes pipes;
  ASSERT_TRUE(pipes.open());
  (void)UUId();
  ChildProcess child([&pipes](int) {
    close(pipes.toReplier[1]);
    close(pipes.toRequester[0]);
    reply(pipes.toReplier[0], pipes.toRequester[1]);
  });
  close(pipes.toReplier[0]);
  close(pipes.toRequester[1]);
  request(pipes.toReplier[1], pipes.toRequester[0]);
  close(pipes.toReplier[1]);
  close(pipes.toRequester[0]);
  std::string unused;
  EXPECT_TRUE(child.finish(unused));
}

}  // namespace
