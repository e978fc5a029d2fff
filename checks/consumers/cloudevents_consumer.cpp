// A user of the CloudEvents library, which finds the message and identifier libraries through its
// own link: a generated record out as HTTP headers and as a JSON event, and back. Exits 1 if
// either comes back with another identifier or type.
#include <quillnote/cloudevents.h>
#include <quillnote/quillnote.h>

#include <cstddef>
#include <iostream>
#include <string>
#include <vector>

namespace ce = quillnote::cloudevents;

namespace {
struct Collect {
  std::vector<std::string>* headers;
  void operator()(ce::Attribute, const char* name, std::size_t nameSize, const char* value,
                  std::size_t valueSize) const {
    headers->push_back(std::string(name, nameSize));
    headers->push_back(std::string(value, valueSize));
  }
};
}  // namespace

int main() {
  CommonMessageProperties sent("orders/eu", "order.created");
  ce::EventContext context;
  context.source = "/consumers";
  context.dataContentType = "text/plain";
  std::vector<std::string> headers;
  ce::Result result = ce::forEachAttribute(sent, context, ce::Binding::Http, Collect{&headers});
  ce::BinaryReader reader(ce::Binding::Http);
  for (std::size_t i = 0; result.ok() && i + 1 < headers.size(); i += 2)
    result = reader.add(headers[i].data(), headers[i].size(), headers[i + 1].data(),
                        headers[i + 1].size());
  CommonMessageProperties received = quillnote::emptyRecord();
  ce::EventContext back;
  if (result.ok()) result = reader.finish(received, back);
  std::string json;
  if (result.ok()) result = ce::writeJson(sent, context, ce::DataForm::Text, "hi", 2, json);
  ce::Event event;
  if (result.ok()) result = ce::readJson(json.data(), json.size(), event);
  const bool ok = result.ok() && received.getMessageId() == sent.getMessageId() &&
                  event.record.getMessageType() == sent.getMessageType() && event.data == "hi";
  std::cout << "cloudevents_consumer: "
            << (ok ? "binary and JSON round trips" : "FAILED: " + ce::describe(result)) << '\n';
  return ok ? 0 : 1;
}
