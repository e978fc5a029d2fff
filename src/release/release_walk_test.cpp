// The release walk's promise (release.cpp) where the allocator is the real one, so the
// sanitizers watch it: a walk that grew its list onto the heap leaves nothing behind for the
// next release on its thread, and a related message that several records share is released,
// chain and all, by whichever owner lets go last, even when they let go at the same moment.
#include <gtest/gtest.h>

#include <pthread.h>
#include <quillnote/properties.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <cstddef>
#include <memory>
#include <vector>

#include "release_test_support.h"

namespace {

using namespace quillnote_release_test;

// One thread releases in turn: forty chains at once (the list grows onto the heap), three (it
// grows again, from its in-place slots), a long chain (in place only), and forty once more. A
// block freed twice, or a list left pointing at a walk that has ended, shows as a crash, a
// sanitizer report or a message never released.
struct InTurn {
  std::vector<Link> releases;
};

void* releaseInTurn(void* argument) {
  for (Link& message : static_cast<InTurn*>(argument)->releases) message.reset();
  return nullptr;
}

TEST(ReleaseWalk, AReleaseAfterOneThatGrewTheList) {
  Watch watch;
  InTurn inTurn;
  inTurn.releases.push_back(fanOf(40, 100, watch));
  inTurn.releases.push_back(fanOf(3, 100, watch));
  inTurn.releases.push_back(chainOf(100000, watch));
  inTurn.releases.push_back(fanOf(40, 100, watch));

  ASSERT_NO_FATAL_FAILURE(onSmallStack(releaseInTurn, &inTurn));

  EXPECT_TRUE(released(watch));
}

// Records that share their related message, the newest of a long chain, are destroyed on four
// threads at the same moment. Each record whose link is shared leaves it to the member's own
// decrement; the one that turns out last, whichever it is, releases the chain by a walk of its
// own, on a 256 KiB stack.
struct Owner {
  std::unique_ptr<CommonMessageProperties> record;
  std::atomic<int>* ready;
};

void* letGo(void* argument) {
  Owner& owner = *static_cast<Owner*>(argument);
  owner.ready->fetch_sub(1);
  while (owner.ready->load() > 0) {
  }
  owner.record.reset();
  return nullptr;
}

TEST(ReleaseWalk, ASharedLinkGoesWithWhicheverOwnerIsLast) {
  constexpr int kOwners = 4;
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Watch watch;
    Link newest = chainOf(20000, watch);
    std::atomic<int> ready{kOwners};
    Owner owners[kOwners];
    for (Owner& owner : owners) {
      owner.record = std::make_unique<CommonMessageProperties>();
      owner.record->setRelatedToMessage(newest);
      owner.ready = &ready;
    }
    newest.reset();

    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, std::size_t{256} * 1024), 0);
    pthread_t threads[kOwners];
    for (int i = 0; i < kOwners; ++i) {
      ASSERT_EQ(pthread_create(&threads[i], &attributes, letGo, &owners[i]), 0);
    }
    for (pthread_t thread : threads) ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);

    EXPECT_TRUE(released(watch));
  }
}

}  // namespace
