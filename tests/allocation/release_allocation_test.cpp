// The release walk's allocations (src/release/release.cpp): the links it puts off go to the
// in-place slots first and to one heap block only when more wait at once, a block is freed once
// and only once whatever release came before on the thread, and when no block can be had a
// chain of a million links still releases on a 256 KiB stack.
#include <gtest/gtest.h>

#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/serializable.h>

#include <boost/make_shared.hpp>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "counting_allocator.h"
#include "release/release_test_support.h"

namespace {

using quillnote_alloc::Mode;
using namespace quillnote_release_test;

// Two links wait at once in the two in-place slots without an allocation; a third takes one
// block of sixteen; past those eighteen the block is replaced by one twice its size. Each case
// runs on the thread after the one before, which grew the list onto the heap: every block is
// freed once (the thread's live count ends where it began), and every message is released.
TEST(ReleaseWalkAllocations, InPlaceSlotsFirstThenOneBlockFreedOnce) {
  struct Case {
    std::size_t chains;
    long allocations;
  };
  const Case cases[] = {{1, 0}, {2, 0}, {3, 1}, {18, 1}, {19, 2}, {2, 0}, {40, 3}, {1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.chains) + " chains at once");
    const long liveBefore = quillnote_alloc::liveAllocations();
    quillnote_alloc::Report report;
    bool gone;
    {
      Watch watch;  // holds the messages' blocks until it goes
      Link fan = fanOf(c.chains, 50, watch);
      quillnote_alloc::arm(Mode::kOnlyNth, LONG_MAX);  // counts, fails nothing
      fan.reset();
      report = quillnote_alloc::disarm();
      gone = released(watch);
    }
    const long liveAfter = quillnote_alloc::liveAllocations();
    EXPECT_EQ(report.allocations, c.allocations);
    EXPECT_EQ(liveAfter, liveBefore) << "a block was leaked or freed twice";
    EXPECT_TRUE(gone);
  }
}

// While the walk releases a chain, two more links wait in the in-place slots (two messages of
// the payload, released first, each with a long chain behind it), so the chain's link finds no
// room; with every allocation refused the list cannot grow, and the chain, a million links, is
// released by a walk nested for that one link, on a thread with a 256 KiB stack. Releasing it one
// level deeper per link, as a plain release would, needs far more stack than that and crashes.
struct OrderedPayload : ISerializable {
  ~OrderedPayload() override {
    first.reset();
    second.reset();
    last.reset();
  }
  Link first, second, last;
};

struct Refused {
  Link message;
  quillnote_alloc::Report report;
};

void* releaseRefused(void* argument) {
  Refused& refused = *static_cast<Refused*>(argument);
  quillnote_alloc::arm(Mode::kFromNthOn, 0);
  refused.message.reset();
  refused.report = quillnote_alloc::disarm();
  return nullptr;
}

TEST(ReleaseWalkAllocations, AMillionLinksWithTheListRefusedOnASmallStack) {
  Watch watch;
  auto payload = boost::make_shared<OrderedPayload>();
  payload->first = chainOf(1000, watch);
  payload->second = chainOf(1000, watch);
  payload->last = chainOf(1000000, watch);
  CommonMessageProperties record;
  Link carrier = boost::make_shared<Quillnote>(record, std::move(payload));
  watch.push_back(carrier);
  record.setRelatedToMessage(std::move(carrier));
  Refused refused{boost::make_shared<Quillnote>(record), {}};
  record = CommonMessageProperties();

  ASSERT_NO_FATAL_FAILURE(onSmallStack(releaseRefused, &refused));

  EXPECT_TRUE(refused.report.injected) << "the put-off list never tried to grow";
  EXPECT_TRUE(released(watch));
}

}  // namespace
