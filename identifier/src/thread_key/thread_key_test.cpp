// The moves between a thread's key states, made one by one on a slot of the test's own.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/mman.h>

#include <cstring>
#include <thread>

#include "setup/setup.h"
#include "test_system.h"
#include "thread_key/thread_key.h"

namespace {

using quillnote::detail::KeyPage;
using quillnote::detail::KeyPhase;
using quillnote::detail::ThreadSlot;
namespace sys = quillnote_test_system;

void noRelease(void*) {}

// Takes the page out of the release key, so that the thread's exit leaves it to the test.
void unregister() {
  pthread_setspecific(quillnote::detail::processSetUp(&noRelease)->releaseKey, nullptr);
}

// Kernel only first: a spare page an ended thread leaves is already marked wipe-on-fork, and
// would be taken whatever madvise says.
TEST(IdentifierThreadKey, EachMoveLeadsWhereTheStateTableSays) {
  ASSERT_EQ(sys::pagesMapped(), 0) << "needs a process without spare pages, as CTest runs it";
  std::thread([] {
    sys::hooks().wipeOnForkMissing = true;
    ThreadSlot slot{nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};
    EXPECT_EQ(readyKey(slot, &noRelease), nullptr);  // no key yet -> kernel only
    EXPECT_EQ(phaseOf(slot), KeyPhase::kKernelOnly);
    sys::hooks().wipeOnForkMissing = false;
    EXPECT_EQ(readyKey(slot, &noRelease), nullptr) << "kernel only is final";
    EXPECT_EQ(phaseOf(slot), KeyPhase::kKernelOnly);
    // A draw in another process than the last one leaves that process's tick.
    slot.sequence = {9000, 3};
    slot.kernelPid = 1;
    EXPECT_FALSE(stillOwn(slot, nullptr));
    EXPECT_EQ(readyKey(slot, &noRelease), nullptr);
    EXPECT_EQ(slot.sequence.lastTick, 9001u);
    EXPECT_TRUE(stillOwn(slot, nullptr));
  }).join();
  std::thread([] {
    ThreadSlot slot{nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};
    EXPECT_EQ(phaseOf(slot), KeyPhase::kNoKey);
    KeyPage* page = readyKey(slot, &noRelease);  // no key yet -> keyed
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(phaseOf(slot), KeyPhase::kKeyed);
    EXPECT_TRUE(sys::advised(page, MADV_WIPEONFORK));
    EXPECT_TRUE(sys::advised(page, MADV_DONTDUMP)) << "a key page would be written to core files";
    EXPECT_TRUE(stillOwn(slot, page));
    EXPECT_EQ(readyKey(slot, &noRelease), page) << "keyed stays keyed";

    slot.sequence = {5000, 7};
    std::memset(page, 0, sizeof(KeyPage));  // what fork leaves a child
    EXPECT_EQ(phaseOf(slot), KeyPhase::kWipedByFork);
    EXPECT_FALSE(stillOwn(slot, page)) << "bits drawn before the wipe counted as own";
    const int keys = sys::hooks().keysDrawn.load();
    EXPECT_EQ(readyKey(slot, &noRelease), page);  // wiped by fork -> keyed, with a new key
    EXPECT_EQ(phaseOf(slot), KeyPhase::kKeyed);
    EXPECT_EQ(sys::hooks().keysDrawn.load(), keys + 1);
    EXPECT_EQ(slot.sequence.lastTick, 5001u) << "the parent's tick was not left";

    unregister();
    releaseKey(slot, page);  // keyed -> released
    EXPECT_EQ(phaseOf(slot), KeyPhase::kReleased);
    EXPECT_EQ(slot.page, nullptr);
    const int mapped = sys::pagesMapped();
    EXPECT_EQ(readyKey(slot, &noRelease), nullptr) << "a released thread mapped again";
    EXPECT_EQ(phaseOf(slot), KeyPhase::kReleased);
    EXPECT_EQ(sys::pagesMapped(), mapped);
    EXPECT_TRUE(stillOwn(slot, nullptr));
  }).join();
}

// The page an ended thread left is the next new thread's, not a new mapping, and that thread's
// alone: a second new thread maps a page of its own. The page taken keeps its advice (out of core
// files, zeroed in a child) and is keyed afresh.
TEST(IdentifierThreadKey, ANewThreadTakesThePageAnEndedThreadLeft) {
  ASSERT_EQ(sys::pagesMapped(), 0) << "needs a process without spare pages, as CTest runs it";
  KeyPage* left = nullptr;
  std::thread([&left] {
    ThreadSlot slot{nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};
    left = readyKey(slot, &noRelease);
    unregister();
    releaseKey(slot, left);  // what the thread's end does
  }).join();
  ASSERT_NE(left, nullptr);
  ASSERT_EQ(sys::pagesMapped(), 1) << "the ended thread's page was not kept";
  std::thread([left] {
    ThreadSlot taker{nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};
    ThreadSlot other{nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};
    const int keys = sys::hooks().keysDrawn.load();
    KeyPage* taken = readyKey(taker, &noRelease);
    EXPECT_EQ(taken, left) << "the spare page was left unused";
    EXPECT_EQ(sys::pagesMapped(), 1);
    EXPECT_EQ(phaseOf(taker), KeyPhase::kKeyed);
    EXPECT_EQ(sys::hooks().keysDrawn.load(), keys + 1) << "the page was not keyed afresh";
    EXPECT_TRUE(sys::advised(taken, MADV_WIPEONFORK));
    EXPECT_TRUE(sys::advised(taken, MADV_DONTDUMP));
    KeyPage* own = readyKey(other, &noRelease);
    EXPECT_NE(own, left) << "one page in two threads";
    EXPECT_EQ(sys::pagesMapped(), 2);
    unregister();
  }).join();
}

// A failed mapping or registration leaves the state as it was: no key yet.
TEST(IdentifierThreadKey, AFailedMappingLeavesNoKeyYet) {
  std::thread([] {
    ThreadSlot slot{nullptr, 0, {0, 0}, 0, KeyPhase::kNoKey};
    sys::hooks().mmapFails = true;
    EXPECT_THROW(readyKey(slot, &noRelease), std::bad_alloc);
    sys::hooks().mmapFails = false;
    EXPECT_EQ(phaseOf(slot), KeyPhase::kNoKey);
    EXPECT_EQ(slot.page, nullptr);
  }).join();
}

}  // namespace
