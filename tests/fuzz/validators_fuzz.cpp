// Differential fuzz target for the three validators: every answer is compared with a plain
// byte-by-byte reference written here, and any difference aborts. The first input byte picks the
// validator (and allowEmpty); the rest is the text, or the priority's four bytes.
//
// Built two ways: with clang's -fsanitize=fuzzer,address,undefined as a libFuzzer target, and
// with any compiler as a replay program (QUILLNOTE_FUZZ_REPLAY) whose main() feeds it the files
// named on its command line. That validators never allocate is a case of the allocation test.
#include <quillnote/properties.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(QUILLNOTE_FUZZ_REPLAY)
#include <dirent.h>
#endif

namespace {

using Props = CommonMessageProperties;

Props::ErrorCode referenceContent(const std::string& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x21 || byte > 0x7f) return Props::InvalidCharacter;
  }
  return Props::NoError;
}

Props::ErrorCode referenceType(const std::string& type) {
  if (type.empty()) return Props::EmptyValue;
  if (type.size() > 255) return Props::ValueTooLong;
  return referenceContent(type);
}

Props::ErrorCode referenceTopic(const std::string& topic, bool allowEmpty) {
  if (!allowEmpty && topic.empty()) return Props::EmptyValue;
  if (topic.size() > 255) return Props::ValueTooLong;
  if (topic.empty()) return Props::NoError;
  return referenceContent(topic);
}

Props::ErrorCode referencePriority(int priority) {
  return priority == 0 || priority == 1 || priority == 2 ? Props::NoError : Props::InvalidPriority;
}

void mismatch(const char* what, int got, int expected, std::size_t size) {
  std::fprintf(stderr, "%s: got %d, the reference says %d (text of %zu bytes)\n", what, got,
               expected, size);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (selector % 4) {
    case 0: {
      const Props::ErrorCode got = Props::validateType(text);
      const Props::ErrorCode expected = referenceType(text);
      if (got != expected) mismatch("validateType", got, expected, text.size());
      break;
    }
    case 1:
    case 2: {
      const bool allowEmpty = selector % 4 == 2;
      const Props::ErrorCode got = Props::validateTopic(text, allowEmpty);
      const Props::ErrorCode expected = referenceTopic(text, allowEmpty);
      if (got != expected) mismatch("validateTopic", got, expected, text.size());
      break;
    }
    default: {
      std::int32_t priority = 0;
      std::memcpy(&priority, text.data(),
                  text.size() < sizeof priority ? text.size() : sizeof priority);
      const Props::ErrorCode got = Props::validatePriority(priority);
      const Props::ErrorCode expected = referencePriority(priority);
      if (got != expected) mismatch("validatePriority", got, expected, sizeof priority);
      break;
    }
  }
  return 0;
}

#if defined(QUILLNOTE_FUZZ_REPLAY)
namespace {

bool replayFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  std::string input;
  char buffer[4096];
  std::size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) input.append(buffer, got);
  std::fclose(file);
  LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
  return true;
}

}  // namespace

// Replays every file named on the command line, and every file inside a directory named there.
int main(int argc, char** argv) {
  int replayed = 0;
  for (int i = 1; i < argc; ++i) {
    if (DIR* directory = opendir(argv[i])) {
      while (const dirent* entry = readdir(directory)) {
        if (entry->d_name[0] == '.') continue;
        if (!replayFile(std::string(argv[i]) + "/" + entry->d_name)) return 2;
        ++replayed;
      }
      closedir(directory);
    } else if (replayFile(argv[i])) {
      ++replayed;
    } else {
      std::fprintf(stderr, "cannot open %s\n", argv[i]);
      return 2;
    }
  }
  std::printf("replayed %d inputs\n", replayed);
  return replayed > 0 ? 0 : 1;
}
#endif
