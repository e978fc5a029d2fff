// The message library's own access to the members of records and messages: what the units that
// read or fill a whole record (the field walk, the printers) use instead of the getters, so that
// no reference count changes (getRelatedToMessage and getPayload copy a pointer) and nothing is
// written through a getter's reference. CommonMessageProperties and Quillnote name this struct
// their friend. Internal to the message library.
#ifndef QUILLNOTE_INTERNAL_ACCESS_H
#define QUILLNOTE_INTERNAL_ACCESS_H

#include <quillnote/message.h>
#include <quillnote/properties.h>

#include <boost/shared_ptr.hpp>
#include <string>

namespace quillnote {
namespace detail {

struct Access {
  static std::string& messageType(CommonMessageProperties& record) { return record.messageType; }
  static std::string& replyTopic(CommonMessageProperties& record) { return record.replyTopic; }
  static std::string& targetTopic(CommonMessageProperties& record) { return record.targetTopic; }
  static std::string& userId(CommonMessageProperties& record) { return record.userId; }

  // The related message as the record holds it: read without taking a reference.
  static const boost::shared_ptr<Quillnote>& related(const CommonMessageProperties& record) {
    return record.relatedToMessage;
  }
  static boost::shared_ptr<Quillnote>& related(CommonMessageProperties& record) {
    return record.relatedToMessage;
  }

  static bool hasPayload(const Quillnote& message) { return static_cast<bool>(message.payload_); }
};

}  // namespace detail
}  // namespace quillnote

#endif  // QUILLNOTE_INTERNAL_ACCESS_H
