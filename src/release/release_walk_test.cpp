// The release walk's promise (release.cpp) where the allocator is the real one, so the
// sanitizers watch it: a walk that grew its list onto the heap leaves nothing behind for the
// next release on its thread, and a related message that several records share is released,
// chain and all, by whichever owner lets go last, even when they let go at the same moment.
#include <gtest/gtest.h>
#include <pthread.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <cstddef>
#include <memory>
#include <string>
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

// A million messages of each shape released on a 256 KiB stack: a release one level deeper per
// link or per payload needs far more than that and crashes.
struct Shaped {
  Link root;
};

void* releaseShaped(void* argument) {
  static_cast<Shaped*>(argument)->root.reset();
  return nullptr;
}

TEST(ReleaseWalk, AMillionMessagesOfEveryShapeOnASmallStack) {
  for (const ShapeCase& c : kShapes) {
    SCOPED_TRACE(c.name);
    Watch watch;
    Shaped shaped{shapeOf(c.shape, 1000000, watch)};

    ASSERT_NO_FATAL_FAILURE(onSmallStack(releaseShaped, &shaped));

    EXPECT_TRUE(released(watch));
  }
}

// One release puts off one link more than the walk keeps in place, and a few more: each goes
// to its own slot (a slot test off by one writes past the walk's frame on the stack, which the
// sanitizer builds report) and every message is released.
TEST(ReleaseWalk, MoreLinksAtOnceThanThePlacesInTheFrame) {
  for (std::size_t chains : {3, 4, 5, 6, 21}) {
    SCOPED_TRACE(std::to_string(chains) + " links at once");
    Watch watch;
    InTurn inTurn;
    inTurn.releases.push_back(fanOf(chains, 3, watch));

    ASSERT_NO_FATAL_FAILURE(onSmallStack(releaseInTurn, &inTurn));

    EXPECT_TRUE(released(watch));
  }
}

// A message waits in the walk as its last owner let it go, and a payload's destructor, run by
// the walk before the message's turn, takes it back from a weak pointer. The walk, short of
// free slots when it comes to the message, lends only the bytes of a message that ended: this
// one lives on whole, with its record and its link, until its new owner lets it go.
struct Reviver : ISerializable {
  ~Reviver() override { *into = waiting.lock(); }
  boost::weak_ptr<Quillnote> waiting;
  Link* into;
};

TEST(ReleaseWalk, AMessageTakenBackWhileItWaitsIsLeftWhole) {
  Watch watch;
  Link revived;
  bool taken = false;
  {
    Link older = chainOf(3, watch);
    Link waiting = messageOf(older, Link(), watch);
    auto reviver = boost::make_shared<Reviver>();
    reviver->waiting = waiting;
    reviver->into = &revived;
    // The fan releases, in turn: a message whose link puts off a first chain, one whose link
    // puts off the message that will wait, and one whose payload is the reviver.
    auto fan = boost::make_shared<Fan>();
    fan->chains.push_back(messageOf(chainOf(3, watch), Link(), watch));
    fan->chains.push_back(messageOf(std::move(waiting), Link(), watch));
    fan->chains.push_back(boost::make_shared<Quillnote>(CommonMessageProperties(), reviver));
    reviver.reset();
    CommonMessageProperties record;
    record.setRelatedToMessage(boost::make_shared<Quillnote>(CommonMessageProperties(), fan));
    fan.reset();
    InTurn inTurn;
    inTurn.releases.push_back(boost::make_shared<Quillnote>(record));
    record = CommonMessageProperties();
    const Quillnote* const expected = older.get();
    older.reset();

    ASSERT_NO_FATAL_FAILURE(onSmallStack(releaseInTurn, &inTurn));

    ASSERT_TRUE(revived != nullptr) << "the payload never ran before the message's turn";
    taken = true;
    EXPECT_EQ(revived->getRelatedToMessage().get(), expected);
    EXPECT_EQ(revived->getMessageId(), UUId("walk"));
  }
  ASSERT_TRUE(taken);
  EXPECT_FALSE(released(watch)) << "the message taken back, and its chain, live on";
  revived.reset();
  EXPECT_TRUE(released(watch));
}

// A release at a thread's exit: a thread_local's destructor releases a comb on a 256 KiB
// stack, after the thread's own code has run walks of its own.
struct AtExit {
  ~AtExit() { root.reset(); }
  Link root;
};

struct ExitRelease {
  Watch* watch;
  Link before;
};

void* releaseAtExit(void* argument) {
  ExitRelease& release = *static_cast<ExitRelease*>(argument);
  thread_local AtExit atExit;
  atExit.root = shapeOf(Shape::kComb, 100000, *release.watch);
  release.before.reset();  // a walk before the thread's end
  return nullptr;
}

TEST(ReleaseWalk, AtAThreadsExit) {
  Watch watch;
  ExitRelease release{&watch, shapeOf(Shape::kMixed, 10000, watch)};

  ASSERT_NO_FATAL_FAILURE(onSmallStack(releaseAtExit, &release));

  EXPECT_TRUE(released(watch));
}

// After fork the child's one thread releases what it inherited: a graph the parent built, and,
// when the fork comes from a payload's destructor in the middle of a walk, the rest of that
// walk. Each process checks that everything it holds is gone.
struct Forker : ISerializable {
  ~Forker() override { *child = fork(); }
  pid_t* child;
};

int exitStatusOf(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(ReleaseWalk, InAChildAfterFork) {
  for (const bool midWalk : {false, true}) {
    SCOPED_TRACE(midWalk ? "forked inside a walk" : "forked before a release");
    Watch watch;
    pid_t child = -1;
    Link root = shapeOf(Shape::kComb, 100000, watch);
    if (midWalk) {
      auto forker = boost::make_shared<Forker>();
      forker->child = &child;
      root = messageOf(std::move(root),
                       boost::make_shared<Quillnote>(CommonMessageProperties(), std::move(forker)),
                       watch);
    } else {
      child = fork();
    }
    root.reset();  // forks first, when midWalk
    if (child == 0) _exit(released(watch) ? 0 : 1);
    ASSERT_NE(child, -1);
    EXPECT_TRUE(released(watch));
    EXPECT_EQ(exitStatusOf(child), 0);
  }
}

}  // namespace
