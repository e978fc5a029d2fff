// Differential fuzz target for the three validators: every answer is compared with a plain
// byte-by-byte reference written here, and any difference aborts. The first input byte picks the
// validator (and allowEmpty); the rest is the text, or the priority's four bytes.
//
// Built two ways: with clang's -fsanitize=fuzzer,address,undefined as a libFuzzer target, and
// with any compiler as a replay program (QUILLNOTE_FUZZ_REPLAY) whose main() feeds it the files
// named on its command line. Outside sanitizer builds (whose runtimes own operator new) the replay
// build also fails on any allocation made inside a validator call
// (QUILLNOTE_FUZZ_COUNT_ALLOCATIONS).
#include <quillnote/properties.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <chrono>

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

#if defined(QUILLNOTE_FUZZ_COUNT_ALLOCATIONS)
thread_local bool tInsideValidator = false;
struct ValidatorScope {
  ValidatorScope() { tInsideValidator = true; }
  ~ValidatorScope() { tInsideValidator = false; }
};
#else
struct ValidatorScope {
  ~ValidatorScope() {}  // a scope guard in both builds; only the replay build counts allocations
};
#endif

void mismatch(const char* what, int got, int expected, std::size_t size) {
  std::fprintf(stderr, "%s: got %d, the reference says %d (text of %zu bytes)\n", what, got,
               expected, size);
  std::abort();
}

// Reading an identifier's creation time, against a plain reference: the time of a canonical
// lowercase version 7 text (variant 10), else "no time" with the output untouched.
constexpr std::uint8_t kCreationTimeSelector = 0xc7;

bool referenceCreationTime(const std::string& text, std::int64_t& millis) {
  if (text.size() != 36) return false;
  const std::string lowerHex = "0123456789abcdef";
  std::string digits;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen) {
      if (text[i] != '-') return false;
    } else if (lowerHex.find(text[i]) == std::string::npos) {
      return false;
    } else {
      digits += text[i];
    }
  }
  if (text[14] != '7' || std::string("89ab").find(text[19]) == std::string::npos) return false;
  const auto value = std::stoull(digits.substr(0, 12), nullptr, 16);
  using std::chrono::milliseconds;  // beyond what the clock type holds: no time
  if (value > static_cast<unsigned long long>(std::chrono::duration_cast<milliseconds>(
                                                  std::chrono::system_clock::duration::max())
                                                  .count()))
    return false;
  millis = static_cast<std::int64_t>(value);
  return true;
}

void fuzzCreationTime(const std::string& text) {
  const UUId id(text);
  const std::chrono::system_clock::time_point untouched(std::chrono::milliseconds(7));
  std::chrono::system_clock::time_point time = untouched;
  bool got;
  {
    ValidatorScope scope;  // never allocates either
    got = quillnote::creationTime(id, time);
  }
  std::int64_t millis = 0;
  const bool expected = referenceCreationTime(text, millis);
  if (got != expected) mismatch("creationTime", got, expected, text.size());
  const auto gotMillis =
      std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
  if (gotMillis != (expected ? millis : 7)) {
    std::fprintf(stderr, "creationTime: time %lld, the reference says %lld\n",
                 static_cast<long long>(gotMillis), static_cast<long long>(expected ? millis : 7));
    std::abort();
  }
}

}  // namespace

#if defined(QUILLNOTE_FUZZ_COUNT_ALLOCATIONS)
// Any allocation while a validator runs is a fault: validators must never allocate.
void* operator new(std::size_t size) {
  if (tInsideValidator) {
    std::fputs("a validator allocated memory\n", stderr);
    std::abort();
  }
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t selector = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  if (selector == kCreationTimeSelector) {
    fuzzCreationTime(text);
    return 0;
  }
  Props::ErrorCode got;
  switch (selector % 4) {
    case 0: {
      {
        ValidatorScope scope;
        got = Props::validateType(text);
      }
      const Props::ErrorCode expected = referenceType(text);
      if (got != expected) mismatch("validateType", got, expected, text.size());
      break;
    }
    case 1:
    case 2: {
      const bool allowEmpty = selector % 4 == 2;
      {
        ValidatorScope scope;
        got = Props::validateTopic(text, allowEmpty);
      }
      const Props::ErrorCode expected = referenceTopic(text, allowEmpty);
      if (got != expected) mismatch("validateTopic", got, expected, text.size());
      break;
    }
    default: {
      std::int32_t priority = 0;
      std::memcpy(&priority, text.data(),
                  text.size() < sizeof priority ? text.size() : sizeof priority);
      {
        ValidatorScope scope;
        got = Props::validatePriority(priority);
      }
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
