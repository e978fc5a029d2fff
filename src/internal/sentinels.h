// The sentinels' construction where another unit needs it: setField links a placeholder without
// copying the identifier it has just made. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_SENTINELS_H
#define QUILLNOTE_INTERNAL_SENTINELS_H

#include <quillnote/message.h>

#include <boost/shared_ptr.hpp>

namespace quillnote {
namespace detail {

// quillnote::placeholder, with the identifier moved in.
boost::shared_ptr<Quillnote> makePlaceholder(UUId id);

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_SENTINELS_H
