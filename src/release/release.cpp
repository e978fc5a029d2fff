// The release walk: how a record gives up its related message and a message its payload, so
// that any graph they form (chains, combs, trees, payloads holding messages holding payloads)
// is released without deep recursion.
//
// Promise (the record's destructor and ~Quillnote point here):
// - Depth: releasing a message or a record needs a few stack frames whatever the shape behind
//   it, when its messages were made by boost::make_shared<Quillnote> (makeMessage among them)
//   and no payload's destructor releases more than two payload-holding messages at once; never
//   one per link or per payload, with every allocation refused as with none. Past those bounds
//   (a message placed otherwise while memory runs out, a payload releasing many messages at
//   once) an item that finds no room is released by a walk of its own, nested in the current
//   one: one small frame more for that item, not for every item behind it.
// - A live message is never touched: the walk gives up only links and payloads that a record
//   or a message being destroyed held, and reuses only the bytes of a message that has ended,
//   on this thread, inside the walk's own release of its last owner. A message that lives on,
//   held through any kind of pointer (a null deleter, an aliasing one, a weak one locked in a
//   race), keeps its related message and payload, and readers of it on other threads see no
//   change.
// - Memory: it raises nothing and needs none. The items it puts off go to in-place slots, then
//   to a heap block while one can be had, then to the bytes of messages it has released: their
//   blocks are kept allocated by a weak reference until the items lent there are taken back.
// - Cost: a link that other owners share is left to the member's own destructor (one decrement,
//   no call here); should a race make that decrement the last, the message's destructor starts a
//   walk of its own there, one level deeper, once. A message released outside a walk costs one
//   thread-local read more; a payload it was the last owner of is released in place, with the
//   thread marked so that the messages that payload releases hand their own payloads to walks
//   (two levels, not one per payload).
//
// How: the first release on a thread that finds no walk under way sets up a walk on its stack
// and points the thread's one thread-local at it. It releases its item, and every destructor
// that runs meanwhile, down a chain or from a payload's destructor, only moves its related link
// or its payload into that walk; the walk takes them back one by one in a loop until none is
// left, then frees what it took and restores the pointer it found. When few free slots are left
// and the item it takes back is a message's last link, it keeps the message's block by a weak
// reference across the release and, once the message's destructor has run here, lends the
// block's bytes to the items still waiting: each message released that way gives room for
// several items, more than the two (its payload and its link) its own release puts off.
#include "internal/release.h"

#include <quillnote/message.h>

#include <array>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>
#include <cstddef>
#include <new>
#include <utility>

namespace quillnote {
namespace detail {
namespace {

// A link or a payload put off: all the walk does with one is give it up.
using Item = boost::shared_ptr<void>;

// Where boost::make_shared<Quillnote> keeps the message inside the block of its counts. The
// walk recognises such a message by this deleter, whose storage is the message itself.
using InBlock = boost::detail::sp_ms_deleter<Quillnote>;

// Slots lent by a released message's block: written over the bytes of the ended message,
// which `keep` holds allocated.
struct Lent {
  explicit Lent(boost::weak_ptr<void>&& block) noexcept : keep(std::move(block)) {}

  Item* slots() noexcept { return reinterpret_cast<Item*>(this + 1); }

  boost::weak_ptr<void> keep;
  Lent* below = nullptr;
  std::size_t count = 0;
};

constexpr std::size_t kLentSlots = (sizeof(Quillnote) - sizeof(Lent)) / sizeof(Item);
static_assert(kLentSlots >= 4, "a released message lends more slots than its release fills");
static_assert(alignof(Quillnote) >= alignof(Lent) && sizeof(Lent) % alignof(Item) == 0,
              "the slots fit the message's bytes");

// Gives back a message's block: the items lent there have been taken back.
void giveBack(Lent* lent) noexcept {
  boost::weak_ptr<void> keep(std::move(lent->keep));
  lent->~Lent();
  keep.reset();  // frees the block if its last weak owner was this
}

}  // namespace

// The items one walk has put off, last in first out per kind of storage.
class Walk {
 public:
  Walk() noexcept = default;
  Walk(const Walk&) = delete;
  Walk& operator=(const Walk&) = delete;
  ~Walk() {
    if (heap_ != nullptr) ::operator delete(heap_, std::nothrow);
    if (spare_ != nullptr) giveBack(spare_);
  }

  // Takes `item` over; false if there is no room and none can be had (`item` is then kept).
  bool push(Item& item) noexcept {
    Item* const slot = place();
    if (slot == nullptr) return false;
    new (slot) Item(std::move(item));
    return true;
  }

  // Moves the last item put off into `item` (empty); false if there is none.
  bool pop(Item& item) noexcept {
    Item* last;
    if (top_ != nullptr) {
      last = top_->slots() + --top_->count;
    } else if (count_ != 0) {
      last = at(--count_);
    } else {
      return false;
    }
    item.swap(*last);
    last->~Item();
    if (top_ != nullptr && top_->count == 0) retire();
    return true;
  }

  // Gives up `item` (left empty). When it is the last link of a message in a make_shared block
  // and few slots are free, the block is kept across the release and, if the message ended
  // here, lent to the items waiting.
  void step(Item& item) noexcept {
    if ((count_ != 0 || top_ != nullptr) && room() < kReserve) {
      // The plain deleter lookup: boost::get_deleter would also look for a local deleter, whose
      // Boost classes' type information the library would then export.
      auto* const block = boost::detail::basic_get_deleter<InBlock>(item);
      if (block != nullptr && block->address() == item.get()) {
        boost::weak_ptr<void> keep(item);
        ended_ = nullptr;
        item.reset();
        if (ended_ == block->address()) lend(block->address(), keep);
        return;
      }
    }
    item.reset();
  }

  // The message at `message` has ended on this thread (its destructor runs).
  void ended(const void* message) noexcept { ended_ = message; }

 private:
  static constexpr std::size_t kInline = 4;
  // Free slots a step may need: a message's release puts off at most its payload and its link.
  static constexpr std::size_t kReserve = 4;
  static_assert(kLentSlots >= kReserve, "a spare block is room enough for a step");

  Item* at(std::size_t index) noexcept {
    return index < kInline ? reinterpret_cast<Item*>(inline_[index].bytes)
                           : heap_ + (index - kInline);
  }

  // A free slot: the top lent block's, the in-place or heap ones (the heap grown if it can be),
  // the spare lent block's; null if there is none.
  Item* place() noexcept {
    if (top_ != nullptr && top_->count < kLentSlots) return top_->slots() + top_->count++;
    if (count_ < kInline + capacity_ || grow()) return at(count_++);
    if (spare_ == nullptr) return nullptr;
    spare_->below = top_;
    top_ = spare_;
    spare_ = nullptr;
    return top_->slots() + top_->count++;
  }

  std::size_t room() const noexcept {
    return kInline + capacity_ - count_ + (top_ != nullptr ? kLentSlots - top_->count : 0) +
           (spare_ != nullptr ? kLentSlots : 0);
  }

  // Keeps the ended message's bytes as the spare block. There is none yet: a spare alone is
  // room enough that no step asks for another.
  void lend(void* bytes, boost::weak_ptr<void>& keep) noexcept {
    spare_ = new (bytes) Lent(std::move(keep));
  }

  // The top lent block is empty: it becomes the spare, or is given back if there is one.
  void retire() noexcept {
    Lent* const empty = top_;
    top_ = empty->below;
    if (spare_ == nullptr) {
      spare_ = empty;
    } else {
      giveBack(empty);
    }
  }

  bool grow() noexcept {
    const std::size_t capacity = capacity_ == 0 ? 16 : 2 * capacity_;
    void* const block = ::operator new(capacity * sizeof(Item), std::nothrow);
    if (block == nullptr) return false;
    Item* const heap = static_cast<Item*>(block);
    for (std::size_t i = 0; i < capacity_; ++i) {
      new (heap + i) Item(std::move(heap_[i]));
      heap_[i].~Item();
    }
    ::operator delete(heap_, std::nothrow);  // the block outgrown, if any
    heap_ = heap;
    capacity_ = capacity;
    return true;
  }

  std::size_t count_ = 0;
  std::size_t capacity_ = 0;
  Item* heap_ = nullptr;
  Lent* top_ = nullptr;    // lent blocks holding items, the newest first
  Lent* spare_ = nullptr;  // one lent block holding none
  const void* ended_ = nullptr;
  // Last, so that a slot written past the end is past the walk's frame, where the sanitizers
  // look; a std::array, so that a build with libstdc++'s assertions (the mutation stage's)
  // stops at an index past the in-place slots.
  struct alignas(Item) Slot {
    unsigned char bytes[sizeof(Item)];
  };
  std::array<Slot, kInline> inline_;
};

// Constant-initialised and trivially destructible, so it costs no set-up and a thread ends
// with nothing to release in it.
__thread Walk* tWalk QUILLNOTE_TLS_MODEL = nullptr;

namespace {

// Releases `first` and every item put off meanwhile, with a walk of its own.
void run(Item& first) noexcept {
  Walk walk;
  Walk* const outer = tWalk;
  tWalk = &walk;
  Item item;
  item.swap(first);
  do {
    walk.step(item);  // may put off further items
  } while (walk.pop(item));
  tWalk = outer;
}

// Puts `item` off into the walk under way, or releases it by a walk of its own.
void putOff(Walk* walk, Item& item) noexcept {
  if (walk == nullptr || !walk->push(item)) run(item);
}

}  // namespace

namespace {

// What the thread-local points at while a payload is released in place outside any walk: not a
// walk, so every entry starts one of its own, but the messages that payload releases give their
// own payloads to a walk (one level below, not one level per payload).
unsigned char inPlaceMark;
Walk* inPlace() noexcept { return reinterpret_cast<Walk*>(&inPlaceMark); }

}  // namespace

void releaseLastLink(boost::shared_ptr<Quillnote>& link) noexcept {
  Walk* const walk = tWalk;
  Item item(std::move(link));
  putOff(walk == inPlace() ? nullptr : walk, item);
}

void endMessage(Walk& walk, const Quillnote* message,
                boost::shared_ptr<ISerializable>& payload) noexcept {
  const bool inWalk = &walk != inPlace();
  if (inWalk) walk.ended(message);
  if (!payload.unique()) return;
  Item item(std::move(payload));
  putOff(inWalk ? &walk : nullptr, item);
}

// In place, as a walk of its own would cost a payload released outside one (a message built,
// used and dropped) about a tenth of its time.
void releaseLastPayload(boost::shared_ptr<ISerializable>& payload) noexcept {
  tWalk = inPlace();
  payload.reset();
  tWalk = nullptr;
}

}  // namespace detail
}  // namespace quillnote
