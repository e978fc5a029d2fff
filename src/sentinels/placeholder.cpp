#include <quillnote/sentinels.h>

#include "internal/sentinels.h"

#include <dlfcn.h>

#include <atomic>
#include <boost/make_shared.hpp>
#include <cstring>
#include <string>
#include <typeinfo>
#include <utility>

namespace quillnote {
namespace detail {
namespace {

// A placeholder's release runs code of the object that made it (its class's destructor and its
// shared block's), which may be a plugin with a static copy of the library. Marked RTLD_NODELETE
// at the first placeholder of this copy, that object stays loaded after its last dlclose, as the
// identifier library keeps itself at its first identifier; for a shared libquillnote, which
// nobody unloads, it changes nothing. Constant-initialised: no static constructor.
std::atomic<bool> gKeptLoaded{false};

void keepThisObjectLoaded() noexcept {
  if (gKeptLoaded.load(std::memory_order_relaxed)) return;
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&keepThisObjectLoaded), &info) != 0 &&
      info.dli_fname != nullptr) {
    (void)dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
  }
  gKeptLoaded.store(true, std::memory_order_relaxed);
}

}  // namespace

// The record from given values generates nothing: the session identifier is an empty text,
// which fits the small-string buffer, so the identifier is the record's only allocation and the
// message and its count share one more.
boost::shared_ptr<Quillnote> makePlaceholder(UUId id) {
  keepThisObjectLoaded();
  return boost::make_shared<Placeholder>(
      CommonMessageProperties(std::move(id), UUId(std::string()), std::string(), std::string()));
}

}  // namespace detail

boost::shared_ptr<Quillnote> placeholder(const UUId& id) { return detail::makePlaceholder(id); }

// By the class's name, not its type_info's address: a placeholder made by another copy of the
// library (a plugin's static one) has a type_info of its own, with the same name.
bool isPlaceholder(const Quillnote& message) noexcept {
  const char* const name = typeid(message).name();
  const char* const own = typeid(detail::Placeholder).name();
  return name == own || std::strcmp(name, own) == 0;
}

}  // namespace quillnote
