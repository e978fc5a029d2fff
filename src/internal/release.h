// The release walk's entry point (src/release/release.cpp): how a record gives up its related
// message so that a chain of any length is released without deep recursion. Internal to the
// message library.
#ifndef QUILLNOTE_INTERNAL_RELEASE_H
#define QUILLNOTE_INTERNAL_RELEASE_H

#include <boost/shared_ptr.hpp>

class Quillnote;

namespace quillnote {
namespace detail {

// Releases `link` (left empty), and with it every message of the chain behind it that has no
// other owner. See src/release/release.cpp for the promise and how it is kept.
void releaseLink(boost::shared_ptr<Quillnote>& link) noexcept;

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_RELEASE_H
