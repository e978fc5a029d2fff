// This header defines `UUId`, the value type of message and session identifiers.
//
//   UUId id;                        // a newly generated identifier
//   std::cout << id << '\n';        // 0190f3c2-5a1e-7003-8b2d-4c9e0f6a1b7d
//
// A default-constructed UUId holds freshly generated text: an RFC 9562 version 7 identifier in
// canonical form (36 characters, lowercase hexadecimal, hyphens at 8, 13, 18 and 23). Its first
// 48 bits are the Unix time in milliseconds, the next 12 a per-thread counter, and the last 62
// come from a ChaCha20 keystream (libsodium) of the calling thread, keyed from the kernel's
// getrandom and re-keyed from its own output at every refill (fast key erasure).
//
// Why identifiers do not repeat: two generated identifiers can only be equal if their 62 random
// bits and their time and counter fields all match. Within a thread the (time, counter) pair
// strictly increases, even inside one millisecond or when the wall clock steps back, so a thread
// never repeats itself; across threads, processes and hosts each stream is independently keyed
// from the kernel, so a collision needs two 62-bit cryptographic draws to agree in the same
// millisecond (about 2^-62 per pair), and a forked child re-keys because the generator's state
// lives in memory that fork() hands to the child zeroed (MADV_WIPEONFORK).
//
// Ordering: within one thread each generated identifier compares greater than the one before it,
// as text and with operator<. Across threads the order follows the millisecond clock only.
//
// Threads: generation takes no lock and shares no state between threads; the state of a thread is
// created on its first identifier and wiped when the thread ends. A UUId object itself is a plain
// value: distinct objects may be used on different threads, one object is not synchronised.
//
// Failure: generation allocates the text and, once per thread, one page of generator state; if
// either allocation fails, std::bad_alloc propagates and no UUId is made. If the kernel cannot
// supply random bytes at all, the process is aborted rather than handed guessable identifiers.
#ifndef QUILLNOTE_UUID_H
#define QUILLNOTE_UUID_H

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

#include <quillnote/identifier_export.h>

// An identifier value: exactly one text, compared by value. Copying copies the text.
class QUILLNOTE_IDENTIFIER_EXPORT UUId {
 public:
  // Effects: generates a new identifier (see above). Never equal to another generated identifier
  // nor to any text of another length, such as the null identifier "00000000-00000-00000-0000".
  // Threads: may run on any number of threads at once. Failure: std::bad_alloc.
  UUId();

  // Postcondition: getValue() == value, byte for byte; no check is made, so any text (the null
  // identifier, an empty or malformed one) is kept as it is. Failure: std::bad_alloc, and the
  // previous value is then kept.
  void setValue(const std::string& value);

  // The text of the identifier, valid until this object is changed or destroyed.
  const std::string& getValue() const { return value_; }

  // True exactly when both hold the same text.
  bool operator==(const UUId& other) const { return value_ == other.value_; }
  bool operator!=(const UUId& other) const { return value_ != other.value_; }

  // Byte-wise order of the texts; for generated identifiers of one thread, the order of creation.
  bool operator<(const UUId& other) const { return value_ < other.value_; }

 private:
  std::string value_;
};

// Hash of the text, for boost::hash and unordered containers. Declared beside UUId (not in
// namespace quillnote) so that argument-dependent lookup finds it, as boost::hash requires.
inline std::size_t hash_value(const UUId& id) { return std::hash<std::string>()(id.getValue()); }

// Writes the text, unchanged, to the stream.
QUILLNOTE_IDENTIFIER_EXPORT std::ostream& operator<<(std::ostream& out, const UUId& id);

namespace std {
// Hash of the text, equal to hash_value(id).
template <>
struct hash<UUId> {
  std::size_t operator()(const UUId& id) const { return hash_value(id); }
};
}  // namespace std

#endif  // QUILLNOTE_UUID_H
