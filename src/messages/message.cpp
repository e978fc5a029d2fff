#include <quillnote/message.h>

#include <boost/make_shared.hpp>
#include <cstddef>
#include <new>
#include <utility>

Quillnote::Quillnote(CommonMessageProperties properties) : properties_(std::move(properties)) {}

Quillnote::Quillnote(CommonMessageProperties properties, boost::shared_ptr<ISerializable> payload)
    : properties_(std::move(properties)), payload_(std::move(payload)) {}

namespace {

using Link = boost::shared_ptr<Quillnote>;

// The related messages whose release a release under way on this thread has put off. Releasing
// a message releases its related message, whose destructor would release the next, one
// destructor inside the other per link, and a long chain would overflow the stack. So the first
// message released on a thread drains this list in a loop, and every destructor that runs
// meanwhile (down the chain, or from a payload's destructor) only moves its own link here. No
// destructor touches another message's record: a message that lives on, held through any kind
// of pointer, keeps its link.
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

// The payload reference goes first, as before; then this message's own link, and only that.
Quillnote::~Quillnote() {
  payload_.reset();
  if (!properties_.relatedToMessage) return;
  Link next;
  next.swap(properties_.relatedToMessage);
  DeferredLinks& deferred = tDeferred;
  if (!deferred.underWay()) {
    deferred.drain(next);
  } else if (!deferred.push(next)) {
    next.reset();  // no room: released here, one level deeper
  }
}

Quillnote::Quillnote() : properties_() { properties_.setSessionId(properties_.getMessageId()); }

void Quillnote::replaceProperties(CommonMessageProperties properties) {
  properties_ = std::move(properties);
}

const UUId& Quillnote::getMessageId() const { return properties_.messageId; }
const std::string& Quillnote::getMessageType() const { return properties_.messageType; }
int Quillnote::getPriority() const { return properties_.priority; }
const std::string& Quillnote::getReplyTopic() const { return properties_.replyTopic; }
const std::string& Quillnote::getTargetTopic() const { return properties_.targetTopic; }
const UUId& Quillnote::getSessionId() const { return properties_.sessionId; }
const std::string& Quillnote::getUserId() const { return properties_.userId; }

boost::shared_ptr<Quillnote> Quillnote::getRelatedToMessage() {
  return properties_.relatedToMessage;
}
boost::shared_ptr<Quillnote> Quillnote::getRelatedToMessage() const {
  return properties_.relatedToMessage;
}

CommonMessageProperties::DeliveryMode Quillnote::getDeliveryMode() {
  return properties_.deliveryMode;
}
CommonMessageProperties::DeliveryMode Quillnote::getDeliveryMode() const {
  return properties_.deliveryMode;
}

CommonMessageProperties Quillnote::getProperties() const { return properties_; }

// Swapping takes the new reference before the old one is released (when the argument dies), so
// storing the pointer already held leaves its count where it was.
void Quillnote::setPayload(boost::shared_ptr<ISerializable> payload) { payload_.swap(payload); }

bool Quillnote::operator==(const Quillnote& other) const {
  return properties_.messageId == other.properties_.messageId;
}

bool Quillnote::operator!=(const Quillnote& other) const { return !(*this == other); }

// The record copy generates its new identifier in place of the source's and is built straight
// into the block that make_shared allocates for message and count together: no record is moved.
// If an allocation fails, the partly built copy is unwound and make_shared releases the block;
// the source is only read. Taking the payload reference cannot fail.
Quillnote::Quillnote(CloneKey, const Quillnote& source)
    : properties_(source.properties_, CommonMessageProperties::FreshMessageId()),
      payload_(source.payload_) {}

boost::shared_ptr<Quillnote> Quillnote::clone() const {
  return boost::make_shared<Quillnote>(CloneKey(), *this);
}
