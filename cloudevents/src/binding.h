// What each protocol binding of binary content mode knows, one row per binding: the prefix of
// its attribute names, whether names are matched in any case, whether values are
// percent-encoded, where the content type goes, and what it cannot carry. The walk and the
// reader (binary.cpp) read only this table, so a binding is one row. Private to the CloudEvents
// library.
#ifndef QUILLNOTE_CLOUDEVENTS_BINDING_H
#define QUILLNOTE_CLOUDEVENTS_BINDING_H

#include <quillnote/cloudevents.h>

#include <cstddef>

namespace quillnote {
namespace cloudevents {
namespace detail {

struct BindingRules {
  const char* prefix;  // before every attribute's name
  std::size_t prefixSize;
  bool foldsCase;       // names are case-insensitive (and read lower-cased)
  bool percentEncoded;  // values as the HTTP binding's 3.1.3.2 encodes them
  // The header that carries datacontenttype instead of the prefixed attribute: "Content-Type";
  // "" for the packet's own property (MQTT), null where the attribute is a header like the rest.
  const char* contentType;
  std::size_t contentTypeSize;
  bool refusesControls;  // the transport drops the connection on a control character
};

const BindingRules& rulesOf(Binding binding) noexcept;

}  // namespace detail
}  // namespace cloudevents
}  // namespace quillnote

#endif  // QUILLNOTE_CLOUDEVENTS_BINDING_H
