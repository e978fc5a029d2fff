// The release walk: how a record gives up its related message, so that a chain of related
// messages of any length is released without deep recursion.
//
// Promise: releaseLink needs a few stack frames whatever the chain's length; it never touches
// another message's record, so a message that lives on, held through any kind of pointer, keeps
// its link and readers of it on other threads see no change; it raises nothing.
#include "internal/release.h"

#include <quillnote/message.h>

#include <boost/shared_ptr.hpp>
#include <cstddef>
#include <new>
#include <utility>

namespace quillnote {
namespace detail {
namespace {

using Link = boost::shared_ptr<Quillnote>;

// The related messages whose release a release under way on this thread has put off. Releasing
// a record (a message's, or one of its own) releases its related message, whose destructor would
// release the next, one destructor inside the other per link, and a long chain would overflow the
// stack. So the first message released on a thread drains this list in a loop, and every destructor
// that runs meanwhile (down the chain, or from a payload's destructor) only moves its own link
// here. No destructor touches another message's record: a message that lives on, held through any
// kind of pointer, keeps its link.
//
// A chain needs one place at a time: two are kept in the thread's slot; more (a payload that
// releases many messages at once) go to a block taken with nothrow new and freed when the drain
// ends. Should that allocation fail, the link is released where it is, one level deeper.
// Constant-initialised and trivially destructible, as the identifier library's thread slot, and
// empty whenever no release is under way, so a thread ends with nothing in it.
class DeferredLinks {
 public:
  bool underWay() const { return underWay_; }

  // Takes `link` over; false if there is no room and none can be had (`link` is then kept).
  bool push(Link& link) noexcept {
    if (count_ == kInline + capacity_ && !grow()) return false;
    new (at(count_)) Link(std::move(link));
    ++count_;
    return true;
  }

  // Releases `first` and then every link put off meanwhile, in a loop.
  void drain(Link& first) noexcept {
    underWay_ = true;
    first.reset();
    while (count_ != 0) {
      Link* const last = at(--count_);
      Link link(std::move(*last));
      last->~Link();
      link.reset();  // may put off further links
    }
    ::operator delete(heap_, std::nothrow);
    heap_ = nullptr;
    capacity_ = 0;
    underWay_ = false;
  }

 private:
  static constexpr std::size_t kInline = 2;

  Link* at(std::size_t index) {
    return index < kInline ? reinterpret_cast<Link*>(inline_) + index : heap_ + (index - kInline);
  }

  bool grow() noexcept {
    const std::size_t capacity = capacity_ == 0 ? 16 : 2 * capacity_;
    void* const block = ::operator new(capacity * sizeof(Link), std::nothrow);
    if (block == nullptr) return false;
    Link* const heap = static_cast<Link*>(block);
    for (std::size_t i = 0; i < capacity_; ++i) {
      new (heap + i) Link(std::move(heap_[i]));
      heap_[i].~Link();
    }
    ::operator delete(heap_, std::nothrow);
    heap_ = heap;
    capacity_ = capacity;
    return true;
  }

  bool underWay_;
  std::size_t count_;
  std::size_t capacity_;
  Link* heap_;
  alignas(Link) unsigned char inline_[kInline * sizeof(Link)];
};

// initial-exec, as the identifier library's slot: no __tls_get_addr call per release, and a few
// dozen bytes of the static TLS reserve that glibc keeps for libraries loaded with dlopen.
thread_local DeferredLinks tDeferred __attribute__((tls_model("initial-exec")));

}  // namespace

void releaseLink(boost::shared_ptr<Quillnote>& link) noexcept {
  Link next;
  next.swap(link);
  DeferredLinks& deferred = tDeferred;
  if (!deferred.underWay()) {
    deferred.drain(next);
  } else if (!deferred.push(next)) {
    next.reset();  // no room: released here, one level deeper
  }
}

}  // namespace detail
}  // namespace quillnote
