// A plugin with a static copy of Quillnote. The host sees only these C functions, and holds a
// message as an opaque pointer that any plugin may read or release.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <string>

namespace {
struct Held {
  boost::shared_ptr<Quillnote> message;
};
CommonMessageProperties recordOf(const char* id) {
  return CommonMessageProperties(UUId(id), UUId(std::string()), std::string(), std::string());
}
}  // namespace

#define PLUGIN_API extern "C" __attribute__((visibility("default")))

PLUGIN_API void* pluginPlaceholder(const char* id) {
  return new Held{quillnote::placeholder(UUId(id))};
}

PLUGIN_API void* pluginMessage(const char* id) {
  return new Held{boost::make_shared<Quillnote>(recordOf(id))};
}

PLUGIN_API void* pluginClone(void* held) {
  return new Held{static_cast<Held*>(held)->message->clone()};
}

PLUGIN_API int pluginIsPlaceholder(void* held) {
  return quillnote::isPlaceholder(*static_cast<Held*>(held)->message) ? 1 : 0;
}

PLUGIN_API void pluginRelease(void* held) { delete static_cast<Held*>(held); }

// Uses every thread-local of both libraries: a chain released through the walk, a placeholder,
// and a generated identifier. 1 when all went as expected.
PLUGIN_API int pluginWork() {
  CommonMessageProperties record = recordOf("link");
  boost::shared_ptr<Quillnote> newest;
  for (int i = 0; i < 100; ++i) {
    record.setRelatedToMessage(newest);
    newest = boost::make_shared<Quillnote>(record);
  }
  record.setRelatedToMessage(quillnote::placeholder(UUId("stand-in")));
  newest.reset();
  const UUId generated;
  return generated.getValue().size() == 36 && newest == nullptr ? 1 : 0;
}
