// The release walk: how a record gives up its related message, so that a chain of related
// messages of any length is released without deep recursion.
//
// Promise (the record's destructor and ~Quillnote point here):
// - Depth: releasing a record needs a few stack frames whatever its chain's length, plus one
//   small frame for each allocation of the put-off list that failed during that release; never
//   one per link.
// - A live message is never unlinked: the walk only ever gives up the link of a record that is
//   being destroyed, so a message that lives on, held through any kind of pointer (one with a
//   null deleter, an aliasing one), keeps its link and readers of it on other threads see no
//   change.
// - Memory: it raises nothing. When the put-off list cannot grow (nothrow new refused), the link
//   that found no room is released by a walk of its own, nested in the current one, with fresh
//   in-place slots on the stack; a chain needs one slot at a time, so that nested walk releases
//   a whole chain in constant depth.
// - Cost: a link that other owners share is left to the member's own destructor (one decrement,
//   no call here); should a race make that decrement the last, the message's destructor starts a
//   walk of its own there, one level deeper, once.
//
// How: the first release on a thread that finds no walk under way sets up a frame on its stack
// (two in-place slots, and a heap block taken only when more links wait at once, as when a
// payload releases many messages) and points the thread's one thread-local at it. It releases
// its link, and every destructor that runs meanwhile, down the chain or from a payload's
// destructor, only moves its own link into that frame; the walk takes them back one by one in a
// loop until none is left, then frees the block and restores the pointer it found.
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

// The links one walk has put off, last in first out.
class Frame {
 public:
  Frame() noexcept = default;
  Frame(const Frame&) = delete;
  Frame& operator=(const Frame&) = delete;
  ~Frame() {
    if (heap_ != nullptr) ::operator delete(heap_, std::nothrow);
  }

  // Takes `link` over; false if there is no room and none can be had (`link` is then kept).
  bool push(Link& link) noexcept {
    if (count_ == kInline + capacity_ && !grow()) return false;
    new (at(count_)) Link(std::move(link));
    ++count_;
    return true;
  }

  // Moves the last link put off into `link` (empty); false if there is none.
  bool pop(Link& link) noexcept {
    if (count_ == 0) return false;
    Link* const last = at(--count_);
    link.swap(*last);
    last->~Link();
    return true;
  }

 private:
  static constexpr std::size_t kInline = 2;

  Link* at(std::size_t index) noexcept {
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
    ::operator delete(heap_, std::nothrow);  // the block outgrown, if any
    heap_ = heap;
    capacity_ = capacity;
    return true;
  }

  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  Link* heap_ = nullptr;
  alignas(Link) unsigned char inline_[kInline * sizeof(Link)];
};

// The walk under way on this thread, null when none is. Constant-initialised and trivially
// destructible, so it costs no set-up and a thread ends with nothing to release in it.
thread_local Frame* tFrame QUILLNOTE_TLS_MODEL = nullptr;

// Releases `first` and every link put off meanwhile, with a frame of its own.
void walk(Link& first) noexcept {
  Frame frame;
  Frame* const outer = tFrame;
  tFrame = &frame;
  Link link;
  link.swap(first);
  do {
    link.reset();  // may put off further links
  } while (frame.pop(link));
  tFrame = outer;
}

}  // namespace

void releaseLastLink(boost::shared_ptr<Quillnote>& link) noexcept {
  Frame* const frame = tFrame;
  if (frame == nullptr || !frame->push(link)) walk(link);
}

}  // namespace detail
}  // namespace quillnote
