/// @file
/// Defines `ISerializable`, the payload interface of a message.
///
/// @code
/// struct Text : ISerializable { std::string body; };
/// Quillnote message(record, boost::make_shared<Text>());
/// @endcode
///
/// The messaging system declares the real serialisation interface elsewhere; this stand-in has
/// only what the message model relies on: a public virtual destructor, so a payload is destroyed
/// correctly through `boost::shared_ptr<ISerializable>`. The message library never calls a
/// payload.
#ifndef QUILLNOTE_SERIALIZABLE_H
#define QUILLNOTE_SERIALIZABLE_H

/// A message's content object, shared through `boost::shared_ptr<ISerializable>` and never
/// copied.
///
/// Ownership: messages hold references to a payload and never copy, inspect or call it; the
/// object lives until its last `shared_ptr` owner, a message or the caller, releases it.
/// Threads: messages on different threads may share one payload, since the reference count is
/// atomic; the payload object's own members are the deriving class's to synchronise.
class ISerializable {
 public:
  /// Destroys the derived object correctly through a pointer to this interface. Header-only:
  /// the interface has no library of its own. Must not throw.
  virtual ~ISerializable() = default;
};

#endif  // QUILLNOTE_SERIALIZABLE_H
