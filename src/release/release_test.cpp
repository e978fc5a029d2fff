// The release walk: chains of replies of any length, released without deep recursion and without
// unlinking a message that lives on.
#include <gtest/gtest.h>

#include <pthread.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/reply.h>
#include <quillnote/serializable.h>
#include <quillnote/uuid.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"

namespace {

// A chain of messages, each related to the one before; the newest is returned, the oldest
// carries `payload`. Identifiers are short texts, so each link is one heap block.
boost::shared_ptr<Quillnote> buildChain(std::size_t links, boost::shared_ptr<ISerializable> payload,
                                        std::vector<boost::shared_ptr<Quillnote>>* kept = nullptr) {
  CommonMessageProperties record;
  record.setMessageId(UUId("link"));
  record.setSessionId(UUId("chain"));
  boost::shared_ptr<Quillnote> newest = boost::make_shared<Quillnote>(record, std::move(payload));
  if (kept != nullptr) kept->push_back(newest);
  for (std::size_t i = 1; i < links; ++i) {
    record.setRelatedToMessage(std::move(newest));
    newest = boost::make_shared<Quillnote>(record);
    if (kept != nullptr) kept->push_back(newest);
  }
  return newest;
}

struct Release {
  boost::shared_ptr<Quillnote> chain;
};

void* releaseChain(void* argument) {
  static_cast<Release*>(argument)->chain.reset();
  return nullptr;
}

// Releases the chain on a thread of its own with a 256 KiB stack.
void releaseOnSmallStack(Release& release) {
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attributes, releaseChain, &release), 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);
}

// A payload that releases many chains at once, inside the release of a chain: every destructor
// puts its link off at once, more than the thread keeps in place, and all of it is still
// released in a loop on a small stack.
struct ChainsPayload : ISerializable {
  std::vector<boost::shared_ptr<Quillnote>> chains;
};

// A million links released on a thread with a 256 KiB stack: a destructor recursing once per
// link would need far more than that and crash.
TEST(ChainRelease, AMillionLinksOnASmallStack) {
  bool oldestGone = false;
  Release release{buildChain(1000000, boost::make_shared<quillnote_test::Payload>(&oldestGone))};
  const boost::weak_ptr<Quillnote> newest = release.chain;

  ASSERT_NO_FATAL_FAILURE(releaseOnSmallStack(release));

  EXPECT_TRUE(newest.expired());
  EXPECT_TRUE(oldestGone);
}

// The walk stops at a message someone else holds: that message keeps its link and everything
// older lives on, until its last owner lets go.
TEST(ChainRelease, StopsAtAMessageHeldElsewhere) {
  bool oldestGone = false;
  std::vector<boost::shared_ptr<Quillnote>> links;
  boost::shared_ptr<Quillnote> newest =
      buildChain(10, boost::make_shared<quillnote_test::Payload>(&oldestGone), &links);
  std::vector<boost::weak_ptr<Quillnote>> watch(links.begin(), links.end());
  boost::shared_ptr<Quillnote> held = links[4];
  links.clear();

  newest.reset();
  for (std::size_t i = 0; i < watch.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(watch[i].expired(), i > 4);
  }
  for (std::size_t i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(watch[i].lock()->getRelatedToMessage(), watch[i - 1].lock());
  }
  EXPECT_FALSE(oldestGone);

  held.reset();
  for (const boost::weak_ptr<Quillnote>& link : watch) EXPECT_TRUE(link.expired());
  EXPECT_TRUE(oldestGone);
}

// Several chains share their older links: each thread releases its own newest message at the
// same moment, each walk stops at the shared link while another chain still holds it, and
// whichever thread lets go last releases the shared part, again within a 256 KiB stack.
TEST(ChainRelease, SharedOlderLinksReleasedFromSeveralThreads) {
  constexpr std::size_t kThreads = 4;
  constexpr std::size_t kLinks = 20000;
  bool oldestGone = false;
  boost::shared_ptr<Quillnote> shared =
      buildChain(kLinks, boost::make_shared<quillnote_test::Payload>(&oldestGone));
  Release releases[kThreads];
  for (Release& release : releases) {
    CommonMessageProperties record;
    record.setMessageId(UUId("branch"));
    record.setRelatedToMessage(shared);
    release.chain = boost::make_shared<Quillnote>(record);
    for (std::size_t i = 1; i < kLinks; ++i) {
      record.setRelatedToMessage(std::move(release.chain));
      release.chain = boost::make_shared<Quillnote>(record);
    }
  }
  const boost::weak_ptr<Quillnote> watch = shared;
  shared.reset();

  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t threads[kThreads];
  for (std::size_t i = 0; i < kThreads; ++i) {
    ASSERT_EQ(pthread_create(&threads[i], &attributes, releaseChain, &releases[i]), 0);
  }
  for (pthread_t thread : threads) ASSERT_EQ(pthread_join(thread, nullptr), 0);
  pthread_attr_destroy(&attributes);

  EXPECT_TRUE(watch.expired());
  EXPECT_TRUE(oldestGone);
}

// Releasing a reply never changes a message that lives on, however the reply reached it: through
// a pointer that owns nothing (a null deleter) or one that shares another object's count (an
// aliasing pointer), whose use count says 1 while the message is alive. The message keeps its
// link, and everything it relates to lives on.
TEST(ChainRelease, NeverUnlinksAMessageThatLivesOn) {
  struct NoDelete {
    void operator()(Quillnote*) const {}
  };
  for (const bool aliasing : {false, true}) {
    SCOPED_TRACE(aliasing ? "aliasing pointer" : "null deleter");
    bool oldestGone = false;
    CommonMessageProperties record = quillnote_test::addressedRecord();
    record.setRelatedToMessage(
        buildChain(3, boost::make_shared<quillnote_test::Payload>(&oldestGone)));
    const boost::weak_ptr<Quillnote> older = record.getRelatedToMessage();
    const Quillnote live(record);  // lives on the stack: no pointer owns it
    record.setRelatedToMessage(nullptr);
    ASSERT_FALSE(older.expired());

    boost::shared_ptr<Quillnote> toLive;
    if (aliasing) {
      toLive =
          boost::shared_ptr<Quillnote>(boost::make_shared<int>(0), const_cast<Quillnote*>(&live));
    } else {
      toLive = boost::shared_ptr<Quillnote>(const_cast<Quillnote*>(&live), NoDelete());
    }
    ASSERT_EQ(toLive.use_count(), 1);
    CommonMessageProperties replyRecord = quillnote::replyTo(toLive, "reply.type");
    toLive.reset();
    boost::shared_ptr<Quillnote> reply = boost::make_shared<Quillnote>(replyRecord);
    replyRecord = CommonMessageProperties();
    reply.reset();  // the reply's link was the only pointer to `live`

    EXPECT_EQ(live.getRelatedToMessage(), older.lock());
    EXPECT_FALSE(older.expired());
    EXPECT_FALSE(oldestGone);
  }
}

TEST(ChainRelease, APayloadReleasingManyChainsOnASmallStack) {
  constexpr std::size_t kChains = 100;
  bool oldestGone[kChains] = {};
  auto payload = boost::make_shared<ChainsPayload>();
  std::vector<boost::weak_ptr<Quillnote>> watch;
  for (std::size_t i = 0; i < kChains; ++i) {
    payload->chains.push_back(
        buildChain(5000, boost::make_shared<quillnote_test::Payload>(&oldestGone[i])));
    watch.push_back(payload->chains.back());
  }
  // The payload sits half-way down a chain of its own.
  CommonMessageProperties record;
  record.setRelatedToMessage(buildChain(5000, nullptr));
  boost::shared_ptr<Quillnote> carrier = boost::make_shared<Quillnote>(record, payload);
  record.setRelatedToMessage(nullptr);
  payload.reset();
  Release release{carrier};
  carrier.reset();
  for (std::size_t i = 1; i < 5000; ++i) {
    CommonMessageProperties next;
    next.setRelatedToMessage(std::move(release.chain));
    release.chain = boost::make_shared<Quillnote>(next);
  }

  ASSERT_NO_FATAL_FAILURE(releaseOnSmallStack(release));

  for (std::size_t i = 0; i < kChains; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(watch[i].expired());
    EXPECT_TRUE(oldestGone[i]);
  }
}

// The same while another thread reads the message that lives on: nothing the release does writes
// to it, so the reader always finds the link (and ThreadSanitizer finds no race).
TEST(ChainRelease, ReadersOfAMessageThatLivesOnSeeNoChange) {
  struct NoDelete {
    void operator()(Quillnote*) const {}
  };
  CommonMessageProperties record = quillnote_test::addressedRecord();
  record.setRelatedToMessage(boost::make_shared<Quillnote>(CommonMessageProperties()));
  const Quillnote* const relatedAddress = record.getRelatedToMessage().get();
  const Quillnote live(record);
  record.setRelatedToMessage(nullptr);
  std::atomic<bool> stop{false};
  std::atomic<long> missing{0};
  std::thread reader([&] {
    while (!stop.load()) {
      if (live.getRelatedToMessage().get() != relatedAddress) missing.fetch_add(1);
    }
  });
  for (int i = 0; i < 2000; ++i) {
    boost::shared_ptr<Quillnote> toLive(const_cast<Quillnote*>(&live), NoDelete());
    CommonMessageProperties reply = quillnote::replyTo(toLive, "reply.type");
    toLive.reset();
    // Made and released at once; its link is then the only pointer to `live`.
    boost::make_shared<Quillnote>(std::move(reply));
  }
  stop.store(true);
  reader.join();
  EXPECT_EQ(missing.load(), 0);
  EXPECT_EQ(live.getRelatedToMessage().get(), relatedAddress);
}

}  // namespace
