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
/// Layout (RFC 9562 section 6.2: Method 3, 12 bits of sub-millisecond time, beside Method 1, a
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
/// Unique and unguessable, with the arithmetic (these figures are stated here only):
/// - Two identifiers of independent generators (other threads, processes or hosts) stamped with
///   the same tick are equal with probability at most 2^-13 (their counters, each a uniform
///   13-bit seed plus an offset of its own, agree) times 2^-48 (their fresh bits agree) = 2^-61.
///   Of one generator, never: its (tick, counter) pairs strictly increase. Of different ticks,
///   never.
/// - Expected duplicates a year fleet-wide, at R identifiers a second whose ticks are spread as
///   a fleet's are (each identifier's tick independent of the others'):
///
/// | per second | this layout | 1.1's layout | version 4 | version 7 limit |
/// |-----------:|------------:|-------------:|----------:|----------------:|
/// |       10^6 |      1.7e-6 |       1.7e-6 |   9.4e-11 |          8.4e-7 |
/// |       10^8 |      1.7e-2 |       1.7e-2 |    9.4e-7 |          8.4e-3 |
/// |       10^9 |         1.7 |          1.7 |    9.4e-5 |            0.84 |
///
///   With Y = 3.156e7 seconds a year, the pairs sharing a time value are R^2 * Y / (2 * T) for T
///   values a second: this layout T = 4.096e6 ticks and 2^-61 a pair, R^2 * 3.85 * 2^-61 =
///   R^2 * 1.7e-18; 1.1's layout (a 26-bit counter seeded each millisecond, top bit clear, and 48
///   fresh bits) T = 1,000 and 2^-73 a pair, the same R^2 * 1.7e-18; the version 7 limit (all 74
///   bits of rand_a and rand_b random) T = 1,000 and 2^-74, R^2 * 8.4e-19; version 4 (122 random
///   bits, no time) N^2 / 2 * 2^-122 over the N = R * Y identifiers of one year, R^2 * 9.4e-23,
///   and growing with the square of all identifiers ever made. Every identifier carries 48 fresh
///   keystream bits (at least 32), so one does not tell the next.
/// - Burstiness: the expectation is the sum over time values of (identifiers stamped with it)^2
///   / 2, times the per-pair figure, so it grows when a fleet's identifiers bunch. Bunched into a
///   fraction f of the ticks (a fleet that generates in bursts at the same moments), it is 1/f
///   times the table; all of a millisecond's identifiers in one of its ticks, 4,096 times (68 a
///   year at 10^8 a second). 1.1's layout spent those 12 bits on randomness instead, so bunching
///   inside a millisecond cost it nothing; bunching across milliseconds costs both alike.
///
/// Ordered, and honest in time:
/// - Within one thread each generated identifier compares greater than the one before it, as
///   text and with operator<, whatever the clock does: within one tick the counter counts on;
///   when the wall clock steps back, identifiers keep the last tick and count on; only an
///   exhausted counter moves them to the next tick (with a new seed).
/// - Across the threads and processes of a host (one CLOCK_REALTIME), an identifier made from a
///   clock reading in a later tick than another's sorts after it: one made after another has
///   arrived (a reply after its request, the next step of a log) sorts after it whenever the
///   hand-over takes longer than a tick, as one that wakes a waiting thread or process (a
///   condition variable, a pipe, a socket) does by microseconds. The limits: two identifiers made
///   within one tick on different threads sort by their counters, in no particular order (a
///   hand-over through memory to a thread that spins on it can be that fast);
///   after the wall clock steps back, a thread that generated before the step keeps its last tick
///   until the clock passes it again, so other threads' identifiers made meanwhile sort before
///   its own; across hosts the order is only as good as their clocks' agreement.
/// - Honest time: one thread at full speed makes about 20,000 identifiers a millisecond (5 a
///   tick; docs/PERFORMANCE.md), and the counter holds 8,192 after any seed, so the time field
///   never runs ahead of the clock; with the clock stopped or stepped back it moves on by one tick
///   per 8,192 identifiers at most: at full speed, under 1/1,600 of the time that passes.
/// - creationTime gives the start of the tick: at most 1/4096 ms before the clock reading.
///
/// Fork, at any moment (while another thread makes the process's first identifier, from a
/// signal handler at any instruction of a generation, while threads start and end): the child
/// generates at once on every thread and never from a wiped or an inherited key. Each thread's
/// key lives in memory that fork() hands the child zeroed (MADV_WIPEONFORK), and is checked
/// again after its last use, so an identifier whose making a fork interrupts is made again in
/// the child from a key of its own. The child also leaves the tick its parent was in (taking
/// the next one with a seed of its own), so it does not follow its parent's sequence, and its
/// identifiers may be a tick (244 ns) ahead of the clock. That is all: once the parent reaches the
/// child's tick, the two are seeded at random like any two generators (the odds above).
/// An identifier a fork catches complete (after its last check, in the few instructions before
/// the call returns, or later) is one text in both processes, like all memory fork copies.
/// Where MADV_WIPEONFORK is missing (Linux before 4.14) no key is kept: every identifier draws
/// from getrandom, and a thread that finds itself in a new process first leaves the
/// tick. A child made without fork handlers (_Fork, a raw clone) while another thread is
/// inside libsodium's initialisation does the same for good, since libsodium's lock may be held.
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

  /// As the constructor above, but the text is moved in, not copied: for a text that arrived
  /// in a std::string of the caller's, such as a received identifier. `text` is left valid but
  /// unspecified. Never fails.
  explicit UUId(std::string&& text) noexcept : value_(std::move(text)) {}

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
/// True, with `time` set to the start of the identifier's tick (its 48 bits of Unix
/// milliseconds and the 12 bits after the version digit as 1/4096 ms, rounded down to
/// system_clock's resolution), exactly when `id` holds a version 7 text in canonical form: 36
/// characters, hyphens at 8, 13, 18 and 23, lowercase hexadecimal elsewhere, version digit 7
/// and variant digit 8, 9, a or b. For an identifier of this library the time lies at most
/// 1/4096 ms (244.140625 ns) before its clock reading (the time field's limits above apply).
/// Identifiers of 1.1's layout, and other version 7 texts whose 12 bits hold random bits or a
/// counter, cannot be told apart from this layout: they read as a time inside their own
/// millisecond, so to the millisecond they read as they always did. Otherwise false and `time`
/// is left as it was: for the null identifier, any other text, and version 7 text in another
/// form (uppercase, without hyphens, braced). Also false when the time lies beyond what
/// std::chrono::system_clock can represent (after the year 2262 with 64-bit nanoseconds). Pure:
/// reads only the text, never allocates, never throws; safe on any thread.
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
/// Ownership: the members are plain UUId values, meant to be moved out.
/// Threads: as UUId(). Failure: std::bad_alloc propagates and nothing is left behind (the
/// keystream spent on a pair whose second text could not be allocated is not reused).
class QUILLNOTE_IDENTIFIER_EXPORT IdentifierPair {
 public:
  /// Generates both identifiers. Failure: std::bad_alloc, and no pair is made.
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
/// to what std::hash<UUId> gives. Pure: safe on any thread; never allocates, never fails.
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
/// UUId, std::string and (from C++17) std::string_view on either side. Pure; never allocates,
/// never fails.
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
  /// Hash of the identifier's text, equal to hash_value(id). Pure; never fails.
  std::size_t operator()(const UUId& id) const { return hash_value(id); }
};
}  // namespace std

#endif  // QUILLNOTE_UUID_H
