/// @file
/// Building the record of a reply to a request, and checking that a reply fits its request.
///
/// @code
/// CommonMessageProperties reply = quillnote::replyTo(request, "stock.level.reply");
/// boost::shared_ptr<Quillnote> answer = quillnote::makeMessage(
///     reply.getTargetTopic(), reply.getMessageType(), payload);
/// if (!quillnote::checkReply(*request, reply, "stock.level.reply").ok()) return;  // not ours
/// @endcode
///
/// Both may run on any thread on a request no other thread changes (messages never change);
/// replyTo throws std::bad_alloc only, leaving the request as it was.
#ifndef QUILLNOTE_REPLY_H
#define QUILLNOTE_REPLY_H

#include <boost/shared_ptr.hpp>
#include <string>

#include <quillnote/export.h>
#include <quillnote/message.h>
#include <quillnote/properties.h>
#include <quillnote/validation.h>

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

/// Whether `reply` is what replyTo(request, reply's type) guarantees, as a receiver of a reply
/// (or a worker about to send one) checks it: ok when it fits, else the first field, in the
/// order of RecordField's numbers, that departs, with the code ReplyMismatch:
/// - target topic: the request's reply topic, byte for byte (offset: the first byte that
///   differs, or the reply's length when it is a shorter start of it; byte: the reply's byte
///   there, 0 past its end);
/// - reply topic: empty (offset 0);
/// - priority: the request's;
/// - message identifier: not the request's own (replyTo generates a fresh one);
/// - related message: the request itself (the same object), or a placeholder (isPlaceholder)
///   with the request's identifier, as a receiver links a request it knows only by identifier;
///   none, another message or a copy of the request is a mismatch;
/// - session identifier and user: the request's, byte for byte (offset and byte as for the
///   target topic);
/// - delivery mode: the request's.
/// The type is not compared here: it is the reply's own, and only the receiver knows which it
/// awaits, so a receiver gives it to the overload below. Only the fit is judged: a reply that fits
/// a request with an empty reply topic has an empty target topic, which validate() refuses, so
/// check both. describe() words each finding. Reads both records in place, changes no
/// reference count, allocates nothing and never throws; any thread, as replyTo.
QUILLNOTE_EXPORT ValidationResult checkReply(const Quillnote& request,
                                             const CommonMessageProperties& reply) noexcept;

/// As checkReply(request, reply), and the reply's type is `replyType`, byte for byte: the type a
/// requester awaits is its own to know (the request does not carry it), so it gives it here. A
/// type that departs is named first (MessageType is field 1), with offset and byte as for the
/// target topic; a reply of the request's own type, as a worker that echoes the request makes
/// it, is a mismatch unless that type is the one awaited.
QUILLNOTE_EXPORT ValidationResult checkReply(const Quillnote& request,
                                             const CommonMessageProperties& reply,
                                             const std::string& replyType) noexcept;

}  // namespace quillnote

#endif  // QUILLNOTE_REPLY_H
