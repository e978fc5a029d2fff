// The message that stands for another known only by its identifier. Internal to the message
// library: setField links one without copying the identifier it has just made.
#ifndef QUILLNOTE_MESSAGES_PLACEHOLDER_H
#define QUILLNOTE_MESSAGES_PLACEHOLDER_H

#include <quillnote/message.h>

#include <boost/shared_ptr.hpp>

namespace quillnote {
namespace detail {

// quillnote::placeholder, with the identifier moved in.
boost::shared_ptr<Quillnote> makePlaceholder(UUId id);

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_MESSAGES_PLACEHOLDER_H
