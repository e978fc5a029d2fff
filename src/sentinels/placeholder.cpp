#include <quillnote/sentinels.h>

#include "internal/sentinels.h"

#include <boost/make_shared.hpp>
#include <string>
#include <typeinfo>
#include <utility>

namespace {

// A placeholder is told apart by its type alone, as a null message is by its identifier: the
// class adds no field and no virtual function, and lives in this file only, so nothing else can
// make one or derive from it.
class Placeholder final : public Quillnote {
 public:
  explicit Placeholder(CommonMessageProperties record) : Quillnote(std::move(record)) {}
};

}  // namespace

namespace quillnote {

// The record from given values generates nothing: the session identifier is an empty text,
// which fits the small-string buffer, so the identifier is the record's only allocation and the
// message and its count share one more.
boost::shared_ptr<Quillnote> detail::makePlaceholder(UUId id) {
  return boost::make_shared<Placeholder>(
      CommonMessageProperties(std::move(id), UUId(std::string()), std::string(), std::string()));
}

boost::shared_ptr<Quillnote> placeholder(const UUId& id) { return detail::makePlaceholder(id); }

bool isPlaceholder(const Quillnote& message) noexcept {
  return typeid(message) == typeid(Placeholder);
}

}  // namespace quillnote
