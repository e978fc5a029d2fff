/// @file
/// Defines `UUId`, the value type of message and session identifiers, and the helpers that
/// generate, read and look identifiers up.
///
/// @code
/// UUId id;                        // a newly generated identifier
/// std::cout << id << '\n';        // 0190f3c2-5a1e-7003-8b2d-4c9e0f6a1b7d
/// @endcode
///
/// Design and reasoning: DESIGN.md, The identifier library (in the documentation package,
/// libquillnote-doc)
///
/// What a generated identifier guarantees:
/// - Form: RFC 9562 version 7 text in canonical form (36 characters, lowercase hexadecimal,
///   hyphens at 8, 13, 18 and 23). Its first 60 bits are the time of the clock reading it was
///   made from (CLOCK_REALTIME, in ticks of 1/4096 ms, rounded down); creationTime reads them
///   back.
/// - Unique and unguessable: every identifier carries 48 fresh bits of its thread's ChaCha20
///   keystream (libsodium, keyed from getrandom, with fast key erasure). Two identifiers of one
///   thread differ in their time or counter fields (past the layout's end, below, in their
///   fresh bits); of independent generators (other threads, processes or hosts) they match only
///   by chance, at the odds DESIGN.md states.
/// - Ordered: within one thread each identifier compares greater than the one before it, as text
///   and with operator<, whatever the clock does, until the layout's end (the counter of its
///   last tick, in the year 10889): there the time and counter fields stop at their maximum and
///   never wrap, so later identifiers sort after every earlier one but in no particular order
///   among themselves. On one host an identifier made from a later tick than another sorts
///   after it; within one tick, different threads' identifiers sort in no particular order, and
///   after the clock steps back a thread keeps its own tick until the clock passes it. Across
///   hosts the order is as good as their clocks' agreement.
/// - Honest in time: a thread generating at full speed does not run its time field ahead of the
///   clock; with the clock stopped or stepped back the field moves on by at most one tick per
///   8,192 identifiers.
/// - Fork at any moment (during the process's first identifier on another thread, from a signal
///   handler at any instruction of a generation, while threads start and end): the child
///   generates at once on every thread, never from a wiped or an inherited key, and does not
///   follow its parent's sequence. An identifier complete at the fork is one text in both
///   processes, like everything else fork copies.
///
/// Threads: generation takes no lock and shares no state between threads after the process's
/// first identifier; threads that generate while that first one sets the library up do not wait
/// for it (fork() does, at most a second). A thread's generator state is made on its first
/// identifier and wiped when the thread ends, whichever destructor made that identifier (in a
/// program holding more than 256 pthread keys, a last-round destructor's first identifier may
/// leave one page behind). Not async-signal-safe: generation allocates. What only reads an
/// identifier (comparison, hashing, creationTime) is safe from any thread, allocates nothing and
/// never fails.
///
/// Copies of the library: each copy of the identifier library in a process (the shared library,
/// and a static copy inside each plugin that links it) is a generator of its own, with its own
/// per-thread state. The order above holds among one copy's identifiers: a thread that
/// alternates between the shared library and a plugin's static copy sees its identifiers out of
/// order. A shared object holding a static copy stays loaded from its first identifier on
/// (dlclose leaves it mapped), as the shared library does, since its code releases the threads'
/// state.
///
/// Failure: generation allocates the text and, once per thread, one page of generator state; if
/// either fails, std::bad_alloc propagates and no UUId is made. If the kernel cannot supply
/// random bytes at all, the process is aborted rather than handed guessable identifiers.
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
  /// Generates a new identifier, with the guarantees the file's description gives: greater than
  /// the calling thread's earlier ones (until the layout's end), equal to another generated
  /// identifier only by the chance stated there, and never to a text of another length (such as the
  /// null identifier "00000000-00000-00000-0000"). One clock reading.
  UUId();

  /// Holds `text` exactly as setValue would, without generating: no check is made. For
  /// identifiers that arrive from elsewhere.
  explicit UUId(const std::string& text);

  /// As the constructor above, the text moved in: `text` is left valid but unspecified. Never
  /// fails.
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

/// Writes the text, unchanged, to the stream and returns the stream. The stream's width is not
/// applied but consumed (reset to 0), as by the record printers, so
/// `out << std::setw(40) << id << '|'` writes the text and then '|'. Fails only as the stream's
/// own output does.
QUILLNOTE_IDENTIFIER_EXPORT std::ostream& operator<<(std::ostream& out, const UUId& id);

namespace quillnote {

/// Reads the creation time back from a generated identifier.
///
/// True, with `time` set to the start of the identifier's tick (its 48 bits of Unix
/// milliseconds and the 12 bits after the version digit as 1/4096 ms, rounded down to
/// system_clock's resolution), exactly when `id` holds a version 7 text in canonical form
/// (version digit 7, variant digit 8, 9, a or b) whose time system_clock can represent (until
/// the year 2262 with 64-bit nanoseconds). Otherwise false, and `time` is left as it was: the
/// null identifier, any other text, version 7 text in another form (uppercase, without hyphens,
/// braced). For this library's identifiers the time lies at most 1/4096 ms before the clock
/// reading; version 7 texts of other generators read as a time inside their own millisecond.
QUILLNOTE_IDENTIFIER_EXPORT bool creationTime(const UUId& id,
                                              std::chrono::system_clock::time_point& time) noexcept;

/// Two identifiers generated from one clock reading: `second` follows `first` through the
/// counter, so first < second (until the layout's end), and both keep every guarantee of a UUId
/// made by UUId().
///
/// For a caller that needs two identifiers at once (the message library's record: the message's
/// and its session's): one clock reading, one look-up of the thread's generator and one call
/// instead of two of each; the members are plain UUId values, meant to be moved out. It and its
/// friendship with UUId are the only access device between the two libraries. Threads and
/// failure: as UUId(); the keystream spent on a pair whose second text could not be allocated is
/// not reused.
class QUILLNOTE_IDENTIFIER_EXPORT IdentifierPair {
 public:
  /// Generates both identifiers.
  IdentifierPair();

  UUId first;   ///< the earlier of the two
  UUId second;  ///< greater than first; the next of the calling thread after it

 private:
  // Inline, so that building the pair calls nothing more than std::string; the texts go
  // straight into the identifiers through UUId's private constructor (DESIGN.md).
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
