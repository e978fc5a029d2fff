// The release walk's entry point (src/release/release.cpp, where its promise is stated): how a
// record gives up its related message so that a chain of any length is released without deep
// recursion. Internal to the message library.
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

class Quillnote;

namespace quillnote {
namespace detail {

// Gives up `link` (left empty) through the walk, with every message of the chain behind it that
// has no other owner. For a link whose owner this is the last one.
void releaseLastLink(boost::shared_ptr<Quillnote>& link) noexcept;

// What a record's destructor calls for its link: a link other owners share costs one decrement,
// left to the member's own destructor; the last owner's goes through the walk.
inline void releaseLink(boost::shared_ptr<Quillnote>& link) noexcept {
  if (link.unique()) releaseLastLink(link);
}

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_RELEASE_H
