/// @file
/// Defines `UUId`, the value type of message and session identifiers.
///
/// @code
/// UUId id;                        // a newly generated identifier
/// std::cout << id << '\n';        // 0190f3c2-5a1e-7003-8b2d-4c9e0f6a1b7d
/// @endcode
///
/// A default-constructed UUId holds freshly generated text: an RFC 9562 version 7 identifier in
/// canonical form (36 characters, lowercase hexadecimal, hyphens at 8, 13, 18 and 23).
///
/// Layout (Method 1 of RFC 9562 section 6.2, a dedicated counter), most significant bit first:
///
/// | bits | field     | content                                                            |
/// |-----:|-----------|--------------------------------------------------------------------|
/// |   48 | unix_ts_ms| Unix time in milliseconds                                          |
/// |    4 | ver       | 0111 (version 7)                                                   |
/// |   12 | rand_a    | counter, top 12 of 26 bits                                         |
/// |    2 | var       | 10                                                                 |
/// |   14 | rand_b    | counter, bottom 14 of 26 bits                                      |
/// |   48 | rand_b    | fresh keystream bits, new in every identifier                      |
///
/// The counter is seeded from the thread's keystream at each new millisecond with its top bit
/// clear (the rollover guard), then counts up by one per identifier. The keystream is ChaCha20
/// (libsodium) of the calling thread, keyed from the kernel's getrandom and re-keyed from its own
/// output at every refill (fast key erasure). Why a 26-bit counter: 2^25 identifiers fit after
/// any seed, far beyond what a thread can make in a millisecond, while 48 bits stay fresh in
/// every identifier; a longer counter would only take fresh bits away.
///
/// Guarantees, with the arithmetic:
/// - Independent identifiers (another thread, process or host) of the same millisecond are equal
///   with probability at most 2^-25 (their counters, each a uniform 25-bit seed plus an offset
///   of its own, agree) times 2^-48 (their fresh bits agree) = 2^-73, within 2^-72.
/// - Every identifier carries 48 fresh keystream bits (at least 32), so one does not tell the next.
/// - Honest time: one thread at full speed makes about 20,000 identifiers a millisecond, 1/1,600
///   of the 2^25 the counter holds after any seed, so the time field never runs ahead of the
///   clock. When the wall clock steps back, identifiers keep the last millisecond and count on;
///   only an exhausted counter moves them to the next millisecond (with a new seed).
/// - Expected duplicates per year, fleet-wide, with every identifier taken as the first of its
///   millisecond in its generator (the worst case for the old layout):
///
/// | per second | old layout | this layout | version 4 | version 7 limit |
/// |-----------:|-----------:|------------:|----------:|----------------:|
/// |       10^6 |     3.4e-3 |      1.7e-6 |   9.4e-11 |          8.4e-7 |
/// |       10^8 |         34 |      1.7e-2 |    9.4e-7 |          8.4e-3 |
/// |       10^9 |      3,400 |         1.7 |    9.4e-5 |            0.84 |
///
///   With r identifiers per millisecond and 3.16e10 milliseconds a year: the old layout (a
///   12-bit counter from 0, 62 random bits) r^2/2 * 2^-62, this layout r^2/2 * 2^-73, the
///   74-bit limit of version 7 r^2/2 * 2^-74 (per millisecond, times 3.16e10); a 122-bit
///   version 4 N^2/2 * 2^-122 over the N = 3.16e7 * rate identifiers of one year (and growing
///   with the square of all identifiers ever made).
///
/// Why identifiers do not repeat within a thread: the (time, counter) pair strictly increases,
/// even inside one millisecond or when the wall clock steps back.
///
/// Fork, at any moment (while another thread makes the process's first identifier, from a
/// signal handler at any instruction of a generation, while threads start and end): the child
/// generates at once on every thread and never from a wiped or an inherited key. Each thread's
/// key lives in memory that fork() hands the child zeroed (MADV_WIPEONFORK), and is checked
/// again after its last use, so an identifier whose making a fork interrupts is made again in
/// the child from a key of its own. The child also leaves the millisecond its parent was in
/// (taking the next one with a seed of its own), so it does not follow its parent's sequence,
/// and its identifiers may be 1 ms ahead of the clock. That is all: once the parent reaches the
/// child's millisecond, the two are seeded at random like any two generators (the odds above).
/// An identifier a fork catches complete (after its last check, in the few instructions before
/// the call returns, or later) is one text in both processes, like all memory fork copies.
/// Where MADV_WIPEONFORK is missing (Linux before 4.14) no key is kept: every identifier draws
/// from getrandom, and a thread that finds itself in a new process first leaves the
/// millisecond. A child made without fork handlers (_Fork, a raw clone) while another thread is
/// inside libsodium's initialisation does the same for good, since libsodium's lock may be held.
///
/// Ordering: within one thread each generated identifier compares greater than the one before it,
/// as text and with operator<. Across threads the order follows the millisecond clock only.
///
/// Threads: generation shares no state between threads and takes no lock: the process's first
/// identifier initialises libsodium once, and a thread that generates meanwhile draws from
/// getrandom instead of waiting (only fork() waits for it, about 0.1 ms). A thread's state is
/// created on its first identifier (one page, keyed with one getrandom call) and wiped when the
/// thread ends, whichever destructor (thread_local, pthread_key of any round, the last
/// included) made that identifier: the page's release is the destructor of pthread key number
/// 256, which glibc runs after those of the lower-numbered keys in each round (so a program
/// holding more than 256 keys may have one whose destructor, in the last round, maps a page
/// nobody releases). The wiped page is unmapped, or kept for the next thread's first identifier
/// if fewer than 16 are kept. One made after the release draws from getrandom and maps
/// nothing; at process exit the pages go with it. A UUId object itself is a plain value:
/// distinct objects may be used on different threads, one object is not synchronised.
/// Generation is not async-signal-safe: it allocates, so it must not run in a signal handler.
///
/// Static library: the release runs code of whichever object holds the library, so a shared
/// object that links it statically stays loaded from its first identifier on (dlclose then
/// leaves it mapped), as the shared library does (it is linked with -z nodelete). Nothing else
/// differs.
///
/// Failure: generation allocates the text and, once per thread, one page of generator state; if
/// either allocation fails, std::bad_alloc propagates and no UUId is made. If the kernel cannot
/// supply random bytes at all, the process is aborted rather than handed guessable identifiers.
#ifndef QUILLNOTE_UUID_H
#define QUILLNOTE_UUID_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>

#include <quillnote/identifier_export.h>

namespace quillnote {
class IdentifierPair;
}  // namespace quillnote

/// An identifier value: exactly one text, compared by value.
///
/// Ownership: a UUId owns its text; copying copies the text (the implicit member-wise copy and
/// move), and a copy compares equal to its source. Nothing is shared between two UUId objects.
/// Threads: const members may run on one object from several threads at once; setValue and
/// assignment must not run while any other thread uses the same object.
/// Failure: only allocation fails (generation, setValue, copying); std::bad_alloc propagates.
class QUILLNOTE_IDENTIFIER_EXPORT UUId {
 public:
  /// Generates a new identifier (see the file's description for its form).
  ///
  /// Never equal to another generated identifier nor to any text of another length, such as the
  /// null identifier "00000000-00000-00000-0000"; greater than every identifier the calling
  /// thread generated before. One clock reading. Threads: may run on any number of threads at
  /// once, without a lock after the process's first identifier; not async-signal-safe.
  /// Failure: std::bad_alloc, and no UUId is made.
  UUId();

  /// Holds `text` exactly as setValue would, without generating: no keystream is spent and no
  /// check is made. For identifiers that arrive from elsewhere. Failure: std::bad_alloc.
  explicit UUId(const std::string& text);

  /// Replaces the text with `value`.
  ///
  /// Postcondition: getValue() == value, byte for byte; no check is made, so any text (the null
  /// identifier, an empty or malformed one) is kept as it is. Threads: not while another thread
  /// uses this object. Failure: std::bad_alloc, and the previous value is then kept.
  void setValue(const std::string& value);

  /// The text of the identifier: a reference into this object, valid until it is changed or
  /// destroyed. Never fails.
  const std::string& getValue() const { return value_; }

  /// True exactly when both hold the same text. Never fails, never allocates.
  bool operator==(const UUId& other) const { return value_ == other.value_; }
  /// True exactly when the texts differ. Never fails, never allocates.
  bool operator!=(const UUId& other) const { return value_ != other.value_; }

  /// Byte-wise order of the texts; for generated identifiers of one thread, the order of
  /// creation. A strict weak order, so UUId can key std::map and std::set. Never fails.
  bool operator<(const UUId& other) const { return value_ < other.value_; }

 private:
  friend class quillnote::IdentifierPair;
  /// Holds 36 bytes of generated text; for IdentifierPair, which generates two at once.
  UUId(const char* generated, std::size_t size) : value_(generated, size) {}

  std::string value_;
};

/// Hash of the text, for `boost::hash` and unordered containers; equal identifiers hash alike.
///
/// Declared beside UUId (not in namespace quillnote) so that argument-dependent lookup finds it,
/// as boost::hash requires. Pure: safe on any thread; never fails.
inline std::size_t hash_value(const UUId& id) { return std::hash<std::string>()(id.getValue()); }

/// Writes the text, unchanged and without padding, to the stream; returns the stream.
///
/// Threads: as any use of `out`. Failure: as the stream's own output; the identifier is not
/// changed.
QUILLNOTE_IDENTIFIER_EXPORT std::ostream& operator<<(std::ostream& out, const UUId& id);

namespace quillnote {

/// Reads the creation time back from a generated identifier.
///
/// True, with `time` set to the identifier's Unix time in milliseconds, exactly when `id` holds
/// a version 7 text in canonical form: 36 characters, hyphens at 8, 13, 18 and 23, lowercase
/// hexadecimal elsewhere, version digit 7 and variant digit 8, 9, a or b. Otherwise false and
/// `time` is left as it was: for the null identifier, any other text, and version 7 text in
/// another form (uppercase, without hyphens, braced). Also false when the time lies beyond what
/// std::chrono::system_clock can represent (after the year 2262 with 64-bit nanoseconds). Pure:
/// reads only the text, never allocates, never throws; safe on any thread.
QUILLNOTE_IDENTIFIER_EXPORT bool creationTime(const UUId& id,
                                              std::chrono::system_clock::time_point& time) noexcept;

/// Two identifiers generated from one clock reading: `second` follows `first` through the
/// counter, so first < second, and both keep every guarantee of a UUId made by UUId().
///
/// For records that carry two identifiers (a message's and its session's): one clock reading
/// instead of two. Ownership: the members are plain UUId values, meant to be moved out.
/// Threads: as UUId(). Failure: std::bad_alloc propagates and nothing is left behind (the
/// keystream spent on a pair whose second text could not be allocated is not reused).
class QUILLNOTE_IDENTIFIER_EXPORT IdentifierPair {
 public:
  /// Generates both identifiers. Failure: std::bad_alloc, and no pair is made.
  IdentifierPair();

  UUId first;   ///< the earlier of the two
  UUId second;  ///< greater than first; the next of the calling thread after it

 private:
  // Inline, so that building the pair in its library calls nothing more than std::string.
  explicit IdentifierPair(const char* texts) : first(texts, 36), second(texts + 36, 36) {}
};

}  // namespace quillnote

namespace std {
/// Hash support for UUId in std::unordered_map and std::unordered_set.
template <>
struct hash<UUId> {
  /// Hash of the identifier's text, equal to hash_value(id). Pure; never fails.
  std::size_t operator()(const UUId& id) const { return hash_value(id); }
};
}  // namespace std

#endif  // QUILLNOTE_UUID_H
