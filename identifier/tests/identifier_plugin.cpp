// A plugin that holds the static identifier library: loaded, used on a thread, and unloaded by
// plugin_test.cpp while that thread still lives.
#include <quillnote/uuid.h>

#include <cstring>

extern "C" __attribute__((visibility("default"))) void quillnote_plugin_make(char* out) {
  const UUId id;
  std::memcpy(out, id.getValue().data(), 36);
}
