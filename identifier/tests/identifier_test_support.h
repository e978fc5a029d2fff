// What the identifier tests share: the canonical form and the fields of a generated text.
#ifndef QUILLNOTE_IDENTIFIER_TEST_SUPPORT_H
#define QUILLNOTE_IDENTIFIER_TEST_SUPPORT_H

#include <quillnote/uuid.h>

#include <gtest/gtest.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

// Sanitizer runtimes map memory per thread and keep locks of their own across fork(): the few
// checks that count mappings or fork while threads start are left out under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUILLNOTE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUILLNOTE_TEST_SANITIZED 1
#endif
#endif
// TSan ends its own record of a thread in the last round of pthread_key destructors; any code it
// instruments that runs in that round after it crashes inside TSan, whatever the code does.
#if defined(__SANITIZE_THREAD__)
#define QUILLNOTE_TEST_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QUILLNOTE_TEST_THREAD_SANITIZER 1
#endif
#endif

namespace {

inline bool isLowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// Canonical RFC 9562 version 7 text: 8-4-4-4-12 lowercase hex, version 7, variant 10.
inline ::testing::AssertionResult isCanonicalV7(const std::string& text) {
  if (text.size() != 36)
    return ::testing::AssertionFailure() << text << " has length " << text.size();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen ? text[i] != '-' : !isLowerHex(text[i]))
      return ::testing::AssertionFailure() << text << " is malformed at " << i;
  }
  if (text[14] != '7') return ::testing::AssertionFailure() << text << " is not version 7";
  if (std::string("89ab").find(text[19]) == std::string::npos)
    return ::testing::AssertionFailure() << text << " has the wrong variant";
  return ::testing::AssertionSuccess();
}

inline std::uint64_t millisOf(const std::string& text) {
  return std::stoull(text.substr(0, 8) + text.substr(9, 4), nullptr, 16);
}

// The 60-bit time: the 48 bits of milliseconds, then the 12 bits of sub-millisecond time (1/4096
// ms) after the version digit.
inline std::uint64_t tickOf(const std::string& text) {
  return millisOf(text) << 12 | std::stoull(text.substr(15, 3), nullptr, 16);
}

// The 14-bit counter: the bits after the variant bits, in the fourth group.
inline std::uint32_t counterOf(const std::string& text) {
  return static_cast<std::uint32_t>(std::stoul(text.substr(19, 4), nullptr, 16) & 0x3fffu);
}

// The 48 fresh keystream bits: the last group.
inline std::uint64_t freshOf(const std::string& text) {
  return std::stoull(text.substr(24), nullptr, 16);
}

inline std::uint64_t clockMillis() {
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::system_clock::now().time_since_epoch())
                                        .count());
}

// The tick (1/4096 ms) the wall clock is in, as the generator reads it.
inline std::uint64_t clockTicks() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 4096000u +
         static_cast<std::uint64_t>(now.tv_nsec) * 512u / 125000u;
}

inline std::vector<std::string> generate(std::size_t count) {
  std::vector<std::string> texts;
  texts.reserve(count);
  for (std::size_t i = 0; i < count; ++i) texts.push_back(UUId().getValue());
  return texts;
}

// Makes the thread's first identifier from a thread_local destructor, at thread exit, when
// `out` has been set on that thread: after the thread-exit work of any thread_local the
// generator itself touched first.
struct ThreadExitMaker {
  std::string* out = nullptr;
  ~ThreadExitMaker() {
    if (out != nullptr) *out = UUId().getValue();
  }
};
thread_local ThreadExitMaker tExitMaker;

// Writes all of `text` to `fd`, or ends the process with status 2: for forked children.
inline void writeAllOrExit(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    const ssize_t n = write(fd, data, left);
    if (n <= 0) _exit(2);
    data += n;
    left -= static_cast<std::size_t>(n);
  }
}

// A forked child that runs body(fd), which writes what it has to say to the pipe `fd`, and then
// exits with status 0 (unless body ends the process itself). The parent may work meanwhile, and
// finish() reads everything and checks the child's exit.
class ChildProcess {
 public:
  template <class Body>
  explicit ChildProcess(Body body) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      body(fds[1]);
      _exit(0);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  ::testing::AssertionResult finish(std::string& output) {
    if (pid_ < 0 || fd_ < 0) return ::testing::AssertionFailure() << "pipe or fork failed";
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd_, buffer, sizeof buffer)) > 0)
      output.append(buffer, static_cast<std::size_t>(n));
    close(fd_);
    fd_ = -1;
    int status = 0;
    if (waitpid(pid_, &status, 0) != pid_) return ::testing::AssertionFailure() << "no child";
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      return ::testing::AssertionFailure() << "the child ended with status " << status;
    return ::testing::AssertionSuccess();
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
};

}  // namespace

#endif  // QUILLNOTE_IDENTIFIER_TEST_SUPPORT_H
