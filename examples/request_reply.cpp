// Request and reply between two threads: the requester validates each request and sends it
// through a queue to a worker, the worker answers with replyTo, and the requester matches every
// reply to its request by the related message's identifier, logs both, and reads when each was
// made. A request with a bad topic never leaves: validate says why.
#include <quillnote/quillnote.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

// The application's payloads; the library only shares them.
struct StockQuery : ISerializable {
  explicit StockQuery(std::string item) : item(std::move(item)) {}
  std::string item;
};
struct StockLevel : ISerializable {
  StockLevel(std::string item, int units) : item(std::move(item)), units(units) {}
  std::string item;
  int units;
};

// A queue of messages between two threads; an empty pointer tells the reader to stop.
class MessageQueue {
 public:
  void push(boost::shared_ptr<Quillnote> message) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      messages_.push_back(std::move(message));
    }
    ready_.notify_one();
  }
  boost::shared_ptr<Quillnote> pop() {
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return !messages_.empty(); });
    boost::shared_ptr<Quillnote> message = std::move(messages_.front());
    messages_.pop_front();
    return message;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<boost::shared_ptr<Quillnote>> messages_;
};

// The worker: answers every stock query on the topic the requester asked for.
void worker(MessageQueue& requests, MessageQueue& replies) {
  while (boost::shared_ptr<Quillnote> request = requests.pop()) {
    const auto query = quillnote::payloadAs<StockQuery>(*request);
    const int units = query ? static_cast<int>(query->item.size()) * 7 : 0;
    replies.push(boost::make_shared<Quillnote>(
        quillnote::replyTo(request, "stock.level.reply"),
        boost::make_shared<StockLevel>(query ? query->item : std::string(), units)));
  }
  replies.push(nullptr);
}

// The creation time an identifier carries, in UTC to the microsecond (identifiers carry it to
// 1/4096 ms, so a reply made after its request shows a later time).
std::string madeAt(const UUId& id) {
  std::chrono::system_clock::time_point time;
  if (!quillnote::creationTime(id, time)) return "(not a generated identifier)";
  const auto sinceEpoch = time.time_since_epoch();
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
  const long microseconds = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count() % 1000000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
  char withMicroseconds[64];
  std::snprintf(withMicroseconds, sizeof withMicroseconds, "%s.%06ld UTC", text, microseconds);
  return withMicroseconds;
}

}  // namespace

int main() {
  MessageQueue requests, replies;
  std::thread answering(worker, std::ref(requests), std::ref(replies));

  std::map<UUId, boost::shared_ptr<Quillnote>> pending;
  const char* const items[] = {"bolts", "washers"};
  std::cout << "requester: sending\n";
  // The addressing is the same for every request: checked once, then each request is built in
  // place, in one block with its counts.
  const std::string target = "target://warehouse.stock", type = "stock.level.request",
                    replyTopic = "event://warehouse.stock.replies", user = "operator-0042";
  const quillnote::ValidationResult check =
      quillnote::validate(CommonMessageProperties(target, type, replyTopic, user));
  for (const char* item : items) {
    if (!check.ok()) {
      std::cout << "  not sent: " << quillnote::describe(check) << '\n';
      continue;
    }
    auto request = quillnote::makeMessage(target, type, replyTopic, user,
                                          boost::make_shared<StockQuery>(item));
    pending[request->getMessageId()] = request;
    std::cout << "  " << *request << '\n';
    requests.push(request);
  }

  // A topic typed with a space never leaves the requester.
  const CommonMessageProperties bad("target://warehouse stock", "stock.level.request",
                                    "event://warehouse.stock.replies", "operator-0042");
  std::cout << "  not sent: " << quillnote::describe(quillnote::validate(bad)) << '\n';
  requests.push(nullptr);

  std::cout << "requester: receiving\n";
  while (boost::shared_ptr<Quillnote> reply = replies.pop()) {
    const boost::shared_ptr<Quillnote> related = reply->getRelatedToMessage();
    const auto found = related ? pending.find(related->getMessageId()) : pending.end();
    if (found == pending.end()) {
      std::cout << "  unmatched reply: " << *reply << '\n';
      continue;
    }
    const auto level = quillnote::payloadAs<StockLevel>(*reply);
    std::cout << "  reply:   " << *reply << '\n'
              << "  matches: " << *found->second << '\n'
              << "  " << level->item << ": " << level->units << " units; request made "
              << madeAt(found->second->getMessageId()) << ", reply made "
              << madeAt(reply->getMessageId()) << '\n';
    pending.erase(found);
  }
  answering.join();
  std::cout << "requester: " << pending.size() << " requests unanswered\n";
  return pending.empty() ? 0 : 1;
}
