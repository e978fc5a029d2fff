// The sentinels' construction where another unit needs it: setField links a placeholder without
// copying the identifier it has just made; and the placeholder's class, which the sentinel rule
// (include/quillnote/sentinels.h) names. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_SENTINELS_H
#define QUILLNOTE_INTERNAL_SENTINELS_H

#include <quillnote/message.h>

#include <boost/shared_ptr.hpp>
#include <utility>

namespace quillnote {
namespace detail {

// What placeholder() makes. It adds no field and no virtual function: a placeholder is told
// apart by its class's name, which is the same in every copy of the library (so this class lives
// in a named namespace, never an anonymous one, whose classes each copy names apart).
class Placeholder final : public Quillnote {
 public:
  explicit Placeholder(CommonMessageProperties record) : Quillnote(std::move(record)) {}
};

// quillnote::placeholder, with the identifier moved in.
boost::shared_ptr<Quillnote> makePlaceholder(UUId id);

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_SENTINELS_H
