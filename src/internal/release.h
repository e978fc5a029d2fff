// The release walk's entry points (src/release/release.cpp, where its promise is stated): how a
// record gives up its related message and a message its payload, so that any graph of messages
// and payloads is released without deep recursion. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_RELEASE_H
#define QUILLNOTE_INTERNAL_RELEASE_H

#include <boost/shared_ptr.hpp>

// The TLS model of the message library's thread-local: initial-exec in the shared library (a
// fixed offset from the thread pointer, no __tls_get_addr call), the default in a static one,
// whose copies linked into plugins would each take a share of the static TLS reserve that
// glibc keeps for objects loaded with dlopen, and exhaust it.
#if defined(QUILLNOTE_STATIC)
#define QUILLNOTE_TLS_MODEL
#else
#define QUILLNOTE_TLS_MODEL __attribute__((tls_model("initial-exec")))
#endif

class ISerializable;
class Quillnote;

namespace quillnote {
namespace detail {

class Walk;

// The walk under way on this thread, null when none is. __thread rather than thread_local: it
// has no initialiser to run, and a message's destructor reads it inline without the wrapper
// call a thread_local of another file would cost.
extern __thread Walk* tWalk QUILLNOTE_TLS_MODEL;

// Gives up `link` (left empty) through the walk, with every message behind it that has no
// other owner. For a link whose owner this is the last one.
void releaseLastLink(boost::shared_ptr<Quillnote>& link) noexcept;

// What a record's destructor calls for its link: a link other owners share costs one decrement,
// left to the member's own destructor; the last owner's goes through the walk.
inline void releaseLink(boost::shared_ptr<Quillnote>& link) noexcept {
  if (link.unique()) releaseLastLink(link);
}

// A message ending while `walk` is under way on this thread: its payload, if this message was
// its last owner, is put off into the walk (left empty), and the walk learns that the message
// at `message` has ended here.
void endMessage(Walk& walk, const Quillnote* message,
                boost::shared_ptr<ISerializable>& payload) noexcept;

// Gives up `payload` (left empty) in place, with the thread marked so that what its destructor
// releases goes through walks. For a payload whose owner this is the last one, with no walk
// under way.
void releaseLastPayload(boost::shared_ptr<ISerializable>& payload) noexcept;

// What a message's destructor calls before its members go: inside a walk, its payload joins
// the walk; outside one, a payload this message was the last owner of is released in place,
// and the payloads of the messages its destructor releases go through walks. A message without
// a payload, or with a shared one, outside a walk, costs a read and a test.
inline void releaseMessage(const Quillnote* message,
                           boost::shared_ptr<ISerializable>& payload) noexcept {
  if (Walk* const walk = tWalk) {
    endMessage(*walk, message, payload);
  } else if (payload.unique()) {
    releaseLastPayload(payload);
  }
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_RELEASE_H
