// This header defines `ISerializable`, the payload interface of a message.
//
//   struct Text : ISerializable { std::string body; };
//   auto message = Quillnote(record, boost::make_shared<Text>());
//
// The messaging system declares the real serialisation interface elsewhere; this stand-in has
// only what the message model relies on: a public virtual destructor, so a payload is destroyed
// correctly through boost::shared_ptr<ISerializable>. The message library never calls a payload.
#ifndef QUILLNOTE_SERIALIZABLE_H
#define QUILLNOTE_SERIALIZABLE_H

// A message's content object, shared through boost::shared_ptr<ISerializable> and never copied.
class ISerializable {
 public:
  virtual ~ISerializable() {}
};

#endif  // QUILLNOTE_SERIALIZABLE_H
