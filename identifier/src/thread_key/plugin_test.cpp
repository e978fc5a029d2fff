// A shared object that holds the static identifier library, loaded with dlopen and closed with
// dlclose while a thread that generated through it still lives: the thread ends cleanly (its
// key page is released by code of that object, which therefore stays loaded).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "identifier_test_support.h"

namespace {

TEST(IdentifierPlugin, AThreadThatGeneratedThroughAClosedPluginEndsCleanly) {
  void* plugin = dlopen(QUILLNOTE_PLUGIN, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(plugin, nullptr) << dlerror();
  using Make = void (*)(char*);
  const auto make = reinterpret_cast<Make>(dlsym(plugin, "quillnote_plugin_make"));
  ASSERT_NE(make, nullptr) << dlerror();
  std::atomic<int> stage{0};
  std::string texts[3];
  std::thread user([&] {
    char text[36];
    for (std::string& t : texts) {
      make(text);
      t.assign(text, sizeof text);
    }
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
  });  // ends after the plugin is closed: its thread-exit release runs then
  while (stage.load() != 1) std::this_thread::yield();
  EXPECT_EQ(dlclose(plugin), 0);
  stage = 2;
  user.join();
  for (const std::string& t : texts) EXPECT_TRUE(isCanonicalV7(t));
  EXPECT_LT(texts[0], texts[1]);
  EXPECT_LT(texts[1], texts[2]);
}

}  // namespace
