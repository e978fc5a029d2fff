// Loads plugins that each carry a static copy of Quillnote and links none itself:
//   host PLUGIN_A PLUGIN_B COPIES_DIR
// - a placeholder A made is a placeholder to B, a plain message and a clone are not;
// - twenty copies of A under other names load side by side and each works;
// - the plugin that made a placeholder stays loaded after its dlclose, and B releases the
//   placeholder then (a plugin that made none is unloaded, so the check means something).
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++failures;
}

struct Plugin {
  void* handle = nullptr;
  void* (*placeholder)(const char*) = nullptr;
  void* (*message)(const char*) = nullptr;
  void* (*clone)(void*) = nullptr;
  int (*isPlaceholder)(void*) = nullptr;
  void (*release)(void*) = nullptr;
  int (*work)() = nullptr;
};

template <class Function>
void bind(void* handle, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
}

bool open(const std::string& path, Plugin& plugin) {
  plugin.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (plugin.handle == nullptr) {
    std::printf("dlopen %s: %s\n", path.c_str(), dlerror());
    return false;
  }
  bind(plugin.handle, "pluginPlaceholder", plugin.placeholder);
  bind(plugin.handle, "pluginMessage", plugin.message);
  bind(plugin.handle, "pluginClone", plugin.clone);
  bind(plugin.handle, "pluginIsPlaceholder", plugin.isPlaceholder);
  bind(plugin.handle, "pluginRelease", plugin.release);
  bind(plugin.handle, "pluginWork", plugin.work);
  return plugin.placeholder && plugin.message && plugin.clone && plugin.isPlaceholder &&
         plugin.release && plugin.work;
}

bool stillLoaded(const std::string& path) {
  void* const handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
  if (handle != nullptr) dlclose(handle);
  return handle != nullptr;
}

bool copyFile(const std::string& from, const std::string& to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  return static_cast<bool>(in) && static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: host PLUGIN_A PLUGIN_B COPIES_DIR\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each line out before a crash
  const std::string pathA = argv[1], pathB = argv[2], copies = argv[3];
  mkdir(copies.c_str(), 0755);
  Plugin a, b;
  if (!open(pathA, a) || !open(pathB, b)) return 1;

  const char* const id = "0190a6f3-1c2b-7d4e-8f5a-6b7c8d9e0f1a";
  void* const stand = a.placeholder(id);
  void* const plain = a.message(id);
  void* const cloned = b.clone(stand);  // B generates its identifier: A must generate none
  check(a.isPlaceholder(stand) == 1, "A's placeholder is a placeholder to A");
  check(b.isPlaceholder(stand) == 1, "A's placeholder is a placeholder to B");
  check(b.isPlaceholder(plain) == 0, "A's plain message is no placeholder to B");
  check(b.isPlaceholder(cloned) == 0, "a clone of A's placeholder is no placeholder to B");
  b.release(plain);
  b.release(cloned);

  // Before the release after dlclose below, which crashes where A was unloaded.
  for (int i = 0; i < 20; ++i) {
    const std::string path = copies + "/copy" + std::to_string(i) + ".so";
    Plugin copy;
    const bool opened = copyFile(pathA, path) && open(path, copy);
    check(opened && copy.work() == 1, "copy " + std::to_string(i + 1) + " of 20 loads and works");
  }

  // The control: a copy that made nothing goes away with its dlclose.
  const std::string idle = copies + "/idle.so";
  Plugin unused;
  check(copyFile(pathA, idle) && open(idle, unused), "a copy that makes nothing loads");
  if (unused.handle != nullptr) dlclose(unused.handle);
  check(!stillLoaded(idle), "a copy that made nothing is unloaded by its dlclose");

  dlclose(a.handle);
  check(stillLoaded(pathA), "A, which made a placeholder, is still loaded after its dlclose");
  b.release(stand);  // runs A's code: a crash if A was unloaded
  check(true, "B released A's placeholder after A's dlclose");

  std::printf("%d failed\n", failures);
  return failures == 0 ? 0 : 1;
}
