#include <quillnote/properties.h>

#include <quillnote/message.h>

#include <cstddef>
#include <new>
#include <utility>

// The priority and the delivery mode start at their defaults where the class declares them.
// The constructors of texts end in the private one that takes an IdentifierPair: the pair is
// generated first (one clock reading for both identifiers, the session's after the message's), then
// the member initialisers follow the declaration order and a half-built record is unwound in
// reverse if an allocation fails. The empty texts passed for missing arguments allocate nothing.
CommonMessageProperties::CommonMessageProperties()
    : CommonMessageProperties(std::string(), std::string(), std::string(), std::string()) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_)
    : CommonMessageProperties(targetTopic_, messageType_, std::string(), std::string()) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_,
                                                 const std::string& replyTopic_)
    : CommonMessageProperties(targetTopic_, messageType_, replyTopic_, std::string()) {}

CommonMessageProperties::CommonMessageProperties(const std::string& targetTopic_,
                                                 const std::string& messageType_,
                                                 const std::string& replyTopic_,
                                                 const std::string& userId_)
    : CommonMessageProperties(quillnote::IdentifierPair(), targetTopic_, messageType_, replyTopic_,
                              userId_) {}

CommonMessageProperties::CommonMessageProperties(quillnote::IdentifierPair&& ids,
                                                 const std::string& targetTopic_,
                                                 const std::string& messageType_,
                                                 const std::string& replyTopic_,
                                                 const std::string& userId_)
    : messageId(std::move(ids.first)),
      messageType(messageType_),
      replyTopic(replyTopic_),
      targetTopic(targetTopic_),
      relatedToMessage(),
      sessionId(std::move(ids.second)),
      userId(userId_) {}

// The message identifier is generated first, as in every constructor, and unwound last if a
// copy fails.
CommonMessageProperties::CommonMessageProperties(const UUId& session, const std::string& target,
                                                 const std::string& type, const std::string& reply,
                                                 const std::string& user)
    : messageId(),
      messageType(type),
      replyTopic(reply),
      targetTopic(target),
      relatedToMessage(),
      sessionId(session),
      userId(user) {}

// Every field of other but the message identifier, which is generated in place: the old one is
// never copied only to be replaced, and the new one is never moved.
CommonMessageProperties::CommonMessageProperties(const CommonMessageProperties& other,
                                                 quillnote::NewIdentifier)
    : messageId(),
      messageType(other.messageType),
      priority(other.priority),
      replyTopic(other.replyTopic),
      targetTopic(other.targetTopic),
      relatedToMessage(other.relatedToMessage),
      sessionId(other.sessionId),
      userId(other.userId),
      deliveryMode(other.deliveryMode) {}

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

// Out of line so the vtable and type information live in the library. A record gives up only its
// own link, and the first release on a thread releases the links put off meanwhile in a loop.
CommonMessageProperties::~CommonMessageProperties() {
  if (!relatedToMessage) return;
  Link next;
  next.swap(relatedToMessage);
  DeferredLinks& deferred = tDeferred;
  if (!deferred.underWay()) {
    deferred.drain(next);
  } else if (!deferred.push(next)) {
    next.reset();  // no room: released here, one level deeper
  }
}
