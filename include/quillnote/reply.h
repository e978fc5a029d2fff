/// @file
/// Building the record of a reply to a request.
///
/// @code
/// CommonMessageProperties reply = quillnote::replyTo(request, "stock.level.reply");
/// boost::shared_ptr<Quillnote> answer = quillnote::makeMessage(
///     reply.getTargetTopic(), reply.getMessageType(), payload);
/// @endcode
///
/// replyTo may run on any thread on a request no other thread changes (messages never change);
/// it throws std::bad_alloc only, leaving the request as it was.
#ifndef QUILLNOTE_REPLY_H
#define QUILLNOTE_REPLY_H

#include <boost/shared_ptr.hpp>
#include <string>

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>

namespace quillnote {

/// A record for the reply to `request`, of type `messageType`.
///
/// The record has a freshly generated message identifier, target topic = the request's reply
/// topic, an empty reply topic, the request as related message, and the request's session
/// identifier, user, priority and delivery mode. The reply keeps the request alive (and with it
/// the request's payload and every message it relates to) for as long as the record, or a
/// message built from it, lives; chains of replies are released without deep recursion.
///
/// A null `request` gives a record with fresh identifiers, type `messageType`, every text else
/// empty, priority 1 and no related message; a request with an empty reply topic gives a reply
/// with an empty target topic. validate() reports both as a target topic with EmptyValue (after
/// the type, if `messageType` itself is wrong).
QUILLNOTE_EXPORT CommonMessageProperties replyTo(const boost::shared_ptr<Quillnote>& request,
                                                 const std::string& messageType);

}  // namespace quillnote

#endif  // QUILLNOTE_REPLY_H
