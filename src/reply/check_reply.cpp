// checkReply: the reply's fields against what replyTo makes of the request, in the order that
// reply.h gives.
#include <quillnote/reply.h>
#include <quillnote/sentinels.h>

#include <cstring>
#include <string>

#include "internal/access.h"
#include "internal/refusals.h"

namespace quillnote {
namespace {

using detail::mismatch;

// Whether the reply's text departs from the due one; if it does, writes where it first departs
// into `result`.
bool writeDeparture(RecordField field, const std::string& got, const std::string& due,
                    ValidationResult& result) {
  if (got.size() == due.size() && std::memcmp(got.data(), due.data(), got.size()) == 0)
    return false;
  const std::size_t common = got.size() < due.size() ? got.size() : due.size();
  // Stops at the first differing byte, or at the shorter length when one text is a prefix of the
  // other: "ab" against a due "abc" gives 2 and byte 0, "abc" against "ab" gives 2 and 'c'. A
  // reported 0 can thus also be a real NUL in the reply.
  std::size_t at = 0;
  while (at < common && got[at] == due[at]) ++at;
  result = mismatch(field, at, at < got.size() ? static_cast<unsigned char>(got[at]) : 0);
  return true;
}

// Accepts the request object itself, compared by address, or a placeholder carrying the request's
// message id. A null link fails, and so does another message with the same id that is no
// placeholder.
bool relatesTo(const boost::shared_ptr<Quillnote>& related, const Quillnote& request) {
  if (related.get() == &request) return true;
  return related && isPlaceholder(*related) &&
         related->getRecord().getMessageId() == request.getRecord().getMessageId();
}

}  // namespace

ValidationResult checkReply(const Quillnote& request,
                            const CommonMessageProperties& reply) noexcept {
  const CommonMessageProperties& asked = request.getRecord();
  ValidationResult result = detail::kSuccess;
  if (writeDeparture(RecordField::TargetTopic, reply.getTargetTopic(), asked.getReplyTopic(),
                     result))
    return result;
  if (!reply.getReplyTopic().empty()) return mismatch(RecordField::ReplyTopic);
  if (reply.getPriority() != asked.getPriority()) return mismatch(RecordField::Priority);
  // Here equality is the failure: a reply needs an id of its own.
  if (reply.getMessageId() == asked.getMessageId()) return mismatch(RecordField::MessageId);
  if (!relatesTo(detail::Access::related(reply), request))
    return mismatch(RecordField::RelatedToMessage);
  // The || stops at a session departure, so the user check cannot overwrite `result`.
  if (writeDeparture(RecordField::SessionId, reply.getSessionId().getValue(),
                     asked.getSessionId().getValue(), result) ||
      writeDeparture(RecordField::UserId, reply.getUserId(), asked.getUserId(), result))
    return result;
  if (reply.getDeliveryMode() != asked.getDeliveryMode())
    return mismatch(RecordField::DeliveryMode);
  // Still kSuccess, since writeDeparture leaves `result` alone when the texts match.
  return result;
}

}  // namespace quillnote
