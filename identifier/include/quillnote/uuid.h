/// @file
/// Defines `UUId`, the value type of message and session identifiers.
///
/// @code
/// UUId id;                        // a newly generated identifier
/// std::cout << id << '\n';        // 0190f3c2-5a1e-7003-8b2d-4c9e0f6a1b7d
/// @endcode
///
/// A default-constructed UUId holds freshly generated text: an RFC 9562 version 7 identifier in
/// canonical form (36 characters, lowercase hexadecimal, hyphens at 8, 13, 18 and 23). Layout
/// (RFC 9562 section 6.2: Method 3, 12 bits of sub-millisecond time, beside Method 1, a
/// dedicated counter), most significant bit first:
///
/// | bits | field      | content                                                           |
/// |-----:|------------|-------------------------------------------------------------------|
/// |   48 | unix_ts_ms | Unix time in milliseconds                                         |
/// |    4 | ver        | 0111 (version 7)                                                  |
/// |   12 | rand_a     | sub-millisecond time, in ticks of 1/4096 ms (about 244 ns)        |
/// |    2 | var        | 10                                                                |
/// |   14 | rand_b     | counter: seeded at each new tick with its top bit clear, then +1  |
/// |   48 | rand_b     | fresh keystream bits, new in every identifier                     |
///
/// The first 60 bits are the tick of the clock reading (CLOCK_REALTIME, rounded down); the
/// counter's top bit is the rollover guard, so 2^13 = 8,192 identifiers fit after any seed. The
/// seed and the fresh bits come from the calling thread's ChaCha20 keystream (libsodium), keyed
/// from the kernel's getrandom and re-keyed from its own output at every refill (fast key
/// erasure).
///
/// Unique and unguessable (these figures are stated here only):
/// - Two identifiers of independent generators (other threads, processes or hosts) in the same
///   tick are equal with probability at most 2^-13 (their counters, each a uniform 13-bit seed
///   plus an offset of its own, agree) times 2^-48 (their fresh bits agree) = 2^-61. Of one
///   generator, or of different ticks, never: its (tick, counter) pairs strictly increase.
/// - Expected duplicates a year fleet-wide at R identifiers a second, each identifier's tick
///   independent of the others' (as a fleet's are spread):
///
/// | per second | this layout | 1.1's layout | version 4 | version 7 limit |
/// |-----------:|------------:|-------------:|----------:|----------------:|
/// |       10^6 |      1.7e-6 |       1.7e-6 |   9.4e-11 |          8.4e-7 |
/// |       10^8 |      1.7e-2 |       1.7e-2 |    9.4e-7 |          8.4e-3 |
/// |       10^9 |         1.7 |          1.7 |    9.4e-5 |            0.84 |
///
///   With Y = 3.156e7 seconds a year, the pairs sharing a time value are R^2 * Y / (2 * T) for T
///   values a second: this layout T = 4.096e6 ticks at 2^-61 a pair, R^2 * 3.85 * 2^-61 =
///   R^2 * 1.7e-18; 1.1's layout (a 26-bit counter seeded each millisecond, top bit clear, and 48
///   fresh bits) T = 1,000 at 2^-73, the same; the version 7 limit (all 74 bits of rand_a and
///   rand_b random) T = 1,000 at 2^-74, R^2 * 8.4e-19; version 4 (122 random bits, no time)
///   N^2 / 2 * 2^-122 over the N = R * Y identifiers of a year, R^2 * 9.4e-23, growing with the
///   square of all identifiers ever made. The 48 fresh bits (at least 32) keep one identifier
///   from telling the next.
/// - Bursts: the expectation sums (identifiers stamped with a time value)^2 / 2 over the time
///   values, times the per-pair figure, so identifiers bunched into a fraction f of the ticks (a
///   fleet generating in bursts at the same moments) give 1/f times the table; all of a
///   millisecond's in one of its ticks, 4,096 times (68 a year at 10^8 a second). 1.1's layout
///   spent those 12 bits on randomness, so bunching inside a millisecond cost it nothing;
///   bunching across milliseconds costs both alike.
///
/// Ordered, and honest in time:
/// - Within one thread each identifier compares greater than the one before, as text and with
///   operator<, whatever the clock does: the counter counts on within a tick and when the wall
///   clock steps back; only an exhausted counter moves on to the next tick, with a new seed.
/// - On one host (one CLOCK_REALTIME), an identifier read from a later tick than another's sorts
///   after it: a reply sorts after its request whenever the hand-over takes longer than a tick,
///   as any wake-up of a waiting thread or process (a condition variable, a pipe, a socket) does
///   by microseconds. Limits: within one tick, different threads' identifiers sort by counter,
///   in no particular order (a hand-over to a thread spinning on memory can be that fast); after
///   the clock steps back, a thread that generated before the step keeps its tick until the
///   clock passes it, so others' identifiers made meanwhile sort before its own; across hosts
///   the order is only as good as their clocks' agreement.
/// - One thread at full speed makes about 20,000 identifiers a millisecond (5 a tick;
///   docs/PERFORMANCE.md) against 8,192 a seed, so the time field never runs ahead of the clock;
///   with the clock stopped or stepped back it moves on by at most one tick per 8,192
///   identifiers, under 1/1,600 of the time that passes at full speed. creationTime gives the
///   tick's start, at most 1/4096 ms before the clock reading.
///
/// Fork, at any moment (during the process's first identifier on another thread, from a signal
/// handler at any instruction of a generation, while threads start and end): the child
/// generates at once on every thread, never from a wiped or an inherited key. Each thread's key
/// lives in memory fork() hands the child zeroed (MADV_WIPEONFORK) and is checked again after
/// its last use, so an identifier a fork interrupts is made again in the child from its own
/// key; one a fork catches complete is one text in both processes, like all memory fork copies.
/// The child leaves its parent's tick (for the next, with its own seed): it does not follow its
/// parent's sequence, may be a tick (244 ns) ahead of the clock, and once the parent reaches
/// that tick the two are seeded at random like any two generators (the odds above). Without
/// MADV_WIPEONFORK (Linux before 4.14) no key is kept: each identifier draws from getrandom, and
/// a thread that finds itself in a new process first leaves the tick; so does, for good, a
/// child made without fork handlers (_Fork, a raw clone) while another thread is inside
/// libsodium's initialisation, whose lock may be held.
///
/// Threads: generation shares no state between threads and takes no lock: the process's first
/// identifier initialises libsodium once, and threads that generate meanwhile draw from
/// getrandom rather than wait (only fork() waits, about 0.1 ms). A thread's state (one page,
/// keyed with one getrandom call) is made on its first identifier and wiped when the thread
/// ends, whichever destructor made that identifier (thread_local, a pthread key's of any round,
/// the last included): the release is pthread key 256's destructor, which glibc runs after the
/// lower-numbered keys' in each round (a program holding more than 256 keys may have one whose
/// last-round destructor maps a page nobody releases). The page is then unmapped, or kept for a
/// next thread's first identifier if fewer than 16 are kept. After the release a thread draws
/// from getrandom and maps nothing; at exit the pages go with the process. Not
/// async-signal-safe: generation allocates. What only reads an identifier (comparison, hashing,
/// creationTime) is pure: any thread, no allocation, never fails.
///
/// Static library: the release runs code of the object that holds the library, so a shared
/// object linking it statically stays loaded from its first identifier on (dlclose leaves it
/// mapped), as the shared library does (linked with -z nodelete). Nothing else differs.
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
#include <utility>
#if __cplusplus >= 201703L
#include <string_view>
#endif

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
/// Failure: only allocation fails (generation, a text copied in, copying); std::bad_alloc
/// propagates and the object is as it was. The const members never fail.
class QUILLNOTE_IDENTIFIER_EXPORT UUId {
 public:
  /// Generates a new identifier (the file's description gives its form and guarantees).
  ///
  /// Never equal to another generated identifier nor to any text of another length, such as the
  /// null identifier "00000000-00000-00000-0000"; greater than every identifier the calling
  /// thread generated before. One clock reading. Not async-signal-safe.
  UUId();

  /// Holds `text` exactly as setValue would, without generating: no keystream is spent and no
  /// check is made. For identifiers that arrive from elsewhere.
  explicit UUId(const std::string& text);

  /// As the constructor above, but the text is moved in, not copied: for a text that arrived
  /// in a std::string of the caller's, such as a received identifier. `text` is left valid but
  /// unspecified. Never fails.
  explicit UUId(std::string&& text) noexcept : value_(std::move(text)) {}

  /// Replaces the text with `value`. Postcondition: getValue() == value, byte for byte; no check
  /// is made, so any text (the null identifier, an empty or malformed one) is kept as it is.
  void setValue(const std::string& value);

  /// The text of the identifier: a reference into this object, valid until it is changed or
  /// destroyed.
  const std::string& getValue() const { return value_; }

  /// True exactly when both hold the same text.
  bool operator==(const UUId& other) const { return value_ == other.value_; }
  /// True exactly when the texts differ.
  bool operator!=(const UUId& other) const { return value_ != other.value_; }

  /// Byte-wise order of the texts; for generated identifiers of one thread, the order of
  /// creation. A strict weak order, so UUId can key std::map and std::set.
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
/// as boost::hash requires.
inline std::size_t hash_value(const UUId& id) { return std::hash<std::string>()(id.getValue()); }

/// Writes the text, unchanged and without padding, to the stream; returns the stream. Threads
/// and failure: as any output to `out`.
QUILLNOTE_IDENTIFIER_EXPORT std::ostream& operator<<(std::ostream& out, const UUId& id);

namespace quillnote {

/// Reads the creation time back from a generated identifier.
///
/// True, with `time` set to the start of the identifier's tick (its 48 bits of Unix
/// milliseconds and the 12 bits after the version digit as 1/4096 ms, rounded down to
/// system_clock's resolution), exactly when `id` holds a version 7 text in canonical form
/// (version digit 7, variant digit 8, 9, a or b) whose time system_clock can represent (until
/// the year 2262 with 64-bit nanoseconds). Otherwise false and `time` is left as it was: the null
/// identifier, any other text, version 7 text in another form (uppercase, without hyphens,
/// braced). For this library's identifiers the time lies at most 1/4096 ms (244.140625 ns)
/// before the clock reading. Other version 7 texts, 1.1's layout among them, cannot be told
/// apart: they read as a time inside their own millisecond, so to the millisecond as always.
QUILLNOTE_IDENTIFIER_EXPORT bool creationTime(const UUId& id,
                                              std::chrono::system_clock::time_point& time) noexcept;

/// Two identifiers generated from one clock reading: `second` follows `first` through the
/// counter, so first < second, and both keep every guarantee of a UUId made by UUId().
///
/// Why it exists: it is the one thing the identifier library offers for its one caller, the
/// message library's record, which carries two identifiers (the message's and its session's).
/// Generating both in one call takes one clock reading, one look-up of the thread's generator
/// and one call into this library instead of two of each, and the texts are moved out of the
/// pair, never copied. What it saves, paired in one process (benchmarks, group "Identifier
/// pair", median of three runs of 201 samples): two UUId() take 1.45 times as long as one pair
/// (spread 1.44-1.46), about 27 ns of the 60 ns a pair takes; that is a fifth of a record's
/// build. Anyone else may use it too; it is no more than two identifiers. It and its friendship
/// with UUId are the only access device between the two libraries.
///
/// The members are plain UUId values, meant to be moved out. Threads and failure: as UUId(); the
/// keystream spent on a pair whose second text could not be allocated is not reused.
class QUILLNOTE_IDENTIFIER_EXPORT IdentifierPair {
 public:
  /// Generates both identifiers.
  IdentifierPair();

  UUId first;   ///< the earlier of the two
  UUId second;  ///< greater than first; the next of the calling thread after it

 private:
  // Inline, so that building the pair in its library calls nothing more than std::string. The
  // texts go straight into the identifiers through UUId's private constructor (this class is
  // its friend): through the public one that moves a string in, each would be built in a
  // temporary first, 26 more instructions per record (callgrind).
  explicit IdentifierPair(const char* texts) : first(texts, 36), second(texts + 36, 36) {}
};

}  // namespace quillnote

namespace quillnote {

/// Hash for unordered containers keyed by UUId that are searched with the text itself, such as
/// the bytes of an identifier read off a wire: transparent (`is_transparent`), so that with
/// IdentifierEqual a C++20 `find`, `count` or `contains` takes a std::string or std::string_view
/// and builds no UUId.
///
/// @code
/// std::unordered_set<UUId, quillnote::IdentifierHash, quillnote::IdentifierEqual> pending;
/// pending.count(UUId("0190f3c2-5a1e-7003-8b2d-4c9e0f6a1b7d"));  // C++20: or the text itself
/// @endcode
///
/// A UUId, a std::string and (from C++17) a std::string_view of the same text hash alike, and
/// to what std::hash<UUId> gives.
struct IdentifierHash {
  /// Marks the hash as transparent for heterogeneous lookup.
  using is_transparent = void;
  /// The hash of the identifier's text.
  std::size_t operator()(const UUId& id) const noexcept {
    return std::hash<std::string>()(id.getValue());
  }
  /// The hash of `text`, as of a UUId holding it.
  std::size_t operator()(const std::string& text) const noexcept {
    return std::hash<std::string>()(text);
  }
#if __cplusplus >= 201703L
  /// The hash of the viewed text, as of a UUId holding it (C++17 and later).
  std::size_t operator()(std::string_view text) const noexcept {
    return std::hash<std::string_view>()(text);
  }
#endif
};

/// Equality of identifiers and texts, byte for byte, as UUId's operator==: transparent, for
/// UUId, std::string and (from C++17) std::string_view on either side.
struct IdentifierEqual {
  /// Marks the comparison as transparent for heterogeneous lookup.
  using is_transparent = void;
  /// True exactly when both texts are equal.
  template <class Left, class Right>
  bool operator()(const Left& left, const Right& right) const noexcept {
    return text(left) == text(right);
  }

 private:
  static const std::string& text(const UUId& id) noexcept { return id.getValue(); }
  static const std::string& text(const std::string& value) noexcept { return value; }
#if __cplusplus >= 201703L
  static std::string_view text(std::string_view value) noexcept { return value; }
#endif
};

}  // namespace quillnote

namespace std {
/// Hash support for UUId in std::unordered_map and std::unordered_set.
template <>
struct hash<UUId> {
  /// Hash of the identifier's text, equal to hash_value(id).
  std::size_t operator()(const UUId& id) const { return hash_value(id); }
};
}  // namespace std

#endif  // QUILLNOTE_UUID_H
