#include "publish/Publisher.h"

#include <mosquitto.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "publish/Messages.h"

namespace publish {

namespace {

constexpr int kQos = 1;
constexpr int kKeepAliveSeconds = 30;
// Messages handed to libmosquitto and not yet acknowledged, at most: few
// enough that the queue, not libmosquitto, holds the backlog.
constexpr std::size_t kHandedAtOnce = 16;
// The least time "offline" gets at a stop, and the DISCONNECT after it.
constexpr auto kClosingTime = std::chrono::milliseconds(250);
constexpr auto kLongestWait = std::chrono::milliseconds(1000);

// libmosquitto is set up once for the process and never torn down: its
// clean-up is not safe while another client may still exist.
void InitialiseLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

std::string ClientId() {
  char host[64] = {};
  ::gethostname(host, sizeof host - 1);
  return "tarvix-" + std::string(host).substr(0, 32) + "-" + std::to_string(::getpid());
}

// Words for a refusing CONNACK (MQTT 3.1.1).
std::string RefusalText(int code) {
  switch (code) {
    case 1:
      return "it does not speak this MQTT version (3.1.1)";
    case 2:
      return "it rejected the client identifier";
    case 3:
      return "it is unavailable";
    case 4:
      return "bad user name or password";
    case 5:
      return "not authorised (check the user name and password)";
    default:
      return "refusal code " + std::to_string(code);
  }
}

}  // namespace

Publisher::Publisher(PublisherOptions options)
    : options_(std::move(options)),
      name_(BrokerName(options_.address)),
      statusTopic_(StatusTopic(options_.address)) {}

Publisher::~Publisher() {
  Stop(std::chrono::milliseconds(0));
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

std::optional<std::string> Publisher::Start() {
  InitialiseLibrary();
  client_ = mosquitto_new(ClientId().c_str(), true, this);
  if (client_ == nullptr) return std::string("cannot make an MQTT client: ") + std::strerror(errno);
  // Calls from our thread only queue their packets; mosquitto_loop sends them.
  mosquitto_threaded_set(client_, true);
  mosquitto_connect_callback_set(client_, &Publisher::OnConnect);
  mosquitto_disconnect_callback_set(client_, &Publisher::OnDisconnect);
  mosquitto_publish_callback_set(client_, &Publisher::OnPublish);
  mosquitto_log_callback_set(client_, &Publisher::OnLog);
  const BrokerAddress& address = options_.address;
  if (!address.user.empty()) {
    const char* password = options_.password ? options_.password->CString() : nullptr;
    if (mosquitto_username_pw_set(client_, address.user.c_str(), password) != MOSQ_ERR_SUCCESS) {
      return std::string("the user name or password cannot be used");
    }
  }
  if (mosquitto_will_set(client_, statusTopic_.c_str(), static_cast<int>(kOffline.size()),
                         kOffline.data(), kQos, true) != MOSQ_ERR_SUCCESS) {
    return "the topic \"" + statusTopic_ + "\" cannot be used";
  }
  if (address.tls) {
    // Verifies the broker's certificate against the system's store and its
    // name against the host (libmosquitto checks the name unless told not to).
    const int result =
        mosquitto_tls_set(client_, nullptr, options_.caPath.c_str(), nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
      return "TLS cannot be set up with the certificates in " + options_.caPath + ": " +
             mosquitto_strerror(result);
    }
  }
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return std::string("cannot make an eventfd: ") + std::strerror(errno);
  thread_ = std::thread(&Publisher::Run, this);
  return std::nullopt;
}

void Publisher::Publish(std::string payload) {
  {
    const std::lock_guard lock(mutex_);
    if (queue_.size() >= options_.queueLimit) {
      if (dropped_ == 0) {
        Notice("broker " + name_ + ": " + std::to_string(options_.queueLimit) +
               " messages wait, as many as are kept: the oldest are dropped");
      }
      ++dropped_;
      // What libmosquitto holds already is on its way; the oldest after it
      // goes, or the new one when all of the queue is on its way.
      if (handed_ >= queue_.size()) return;
      queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(handed_));
    }
    queue_.push_back({std::move(payload), 0});
  }
  Wake();
}

std::size_t Publisher::Stop(std::chrono::milliseconds grace) {
  {
    const std::lock_guard lock(mutex_);
    if (stopped_) return 0;
    stopped_ = true;
    stopRequested_ = true;
    stopDeadline_ = Clock::now() + grace;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
  if (client_ != nullptr) {
    mosquitto_destroy(client_);
    client_ = nullptr;
  }
  const std::lock_guard lock(mutex_);
  connected_ = false;
  SayDropped();
  const std::size_t left = queue_.size();
  if (left > 0) {
    Notice("broker " + name_ + ": " + std::to_string(left) + " message" + (left == 1 ? "" : "s") +
           " could not be sent");
  }
  return left;
}

PublisherState Publisher::State() const {
  const std::lock_guard lock(mutex_);
  return {connected_, queue_.size()};
}

std::vector<std::string> Publisher::TakeNotices() {
  const std::lock_guard lock(mutex_);
  return std::exchange(notices_, {});
}

void Publisher::Notice(std::string text) {
  notices_.push_back(std::move(text));
}

void Publisher::SayDropped() {
  if (dropped_ == 0) return;
  Notice("broker " + name_ + ": " + std::to_string(dropped_) + " message" +
         (dropped_ == 1 ? " was" : "s were") + " dropped from the full queue");
  dropped_ = 0;
}

void Publisher::Wake() {
  if (wakeFd_ < 0) return;
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = ::write(wakeFd_, &one, sizeof one);
}

bool Publisher::StopRequested(Clock::time_point* deadline) const {
  const std::lock_guard lock(mutex_);
  if (deadline != nullptr) *deadline = stopDeadline_;
  return stopRequested_;
}

bool Publisher::Drained() const {
  const std::lock_guard lock(mutex_);
  return queue_.empty();
}

void Publisher::Run() {
  Link link = Link::kDown;
  bool everTried = false;
  auto retry = options_.firstRetry;
  Clock::time_point nextAttempt = Clock::now();
  const auto failed = [&](const std::string& problem) {
    LinkDown(problem);
    link = Link::kDown;
    nextAttempt = Clock::now() + retry;
    retry = std::min(retry * 2, options_.longestRetry);
  };

  for (;;) {
    Clock::time_point deadline;
    const bool stopping = StopRequested(&deadline);
    if (link == Link::kDown) {
      // A stop does not wait for the next attempt.
      if (stopping) return;
      if (Clock::now() < nextAttempt) {
        WaitForWake(nextAttempt);
        continue;
      }
      refusal_ = 0;
      accepted_ = false;
      socketError_ = 0;
      tlsProblem_.clear();
      errno = 0;
      const BrokerAddress& address = options_.address;
      const int result = everTried ? mosquitto_reconnect_async(client_)
                                   : mosquitto_connect_async(client_, address.host.c_str(),
                                                             address.port, kKeepAliveSeconds);
      everTried = true;
      if (result != MOSQ_ERR_SUCCESS) {
        failed(Problem(result, errno, false));
        continue;
      }
      link = Link::kConnecting;
      continue;
    }
    if (stopping) {
      if (link == Link::kUp && (Drained() || Clock::now() >= deadline)) {
        CloseLink(deadline);
        return;
      }
      if (link == Link::kConnecting && Clock::now() >= deadline) return;
    }

    const int result = Serve(stopping ? std::min(deadline, Clock::now() + kLongestWait)
                                      : Clock::now() + kLongestWait);
    if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) {
      failed(Problem(result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : result, socketError_,
                     link == Link::kUp));
      continue;
    }
    if (accepted_) {
      // The CONNACK has been handled, and with it libmosquitto has sent again
      // what it held unacknowledged: new messages follow those.
      accepted_ = false;
      link = Link::kUp;
      retry = options_.firstRetry;
      LinkUp();
    }
    if (link == Link::kUp) HandOut();
  }
}

int Publisher::Serve(Clock::time_point until) {
  const int socket = mosquitto_socket(client_);
  pollfd watched[2] = {
      {socket, static_cast<short>(POLLIN | (mosquitto_want_write(client_) ? POLLOUT : 0)), 0},
      {wakeFd_, POLLIN, 0}};
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  const int timeout = static_cast<int>(
      std::clamp<std::chrono::milliseconds::rep>(wait.count(), 0, kLongestWait.count()));
  if (::poll(watched, 2, timeout) > 0 && (watched[1].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
  }
  // What poll found ready is there for mosquitto_loop's own look: no wait.
  socketError_ = 0;
  errno = 0;
  const int result = mosquitto_loop(client_, 0, 1);
  if (result != MOSQ_ERR_SUCCESS && socketError_ == 0) socketError_ = errno;
  return result;
}

void Publisher::WaitForWake(Clock::time_point until) {
  pollfd wake{wakeFd_, POLLIN, 0};
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
  if (::poll(&wake, 1,
             static_cast<int>(std::max<std::chrono::milliseconds::rep>(
                 1, std::min(wait.count(), kLongestWait.count())))) > 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = ::read(wakeFd_, &count, sizeof count);
  }
}

void Publisher::HandOut() {
  const std::lock_guard lock(mutex_);
  const std::size_t most = std::min(kHandedAtOnce, options_.queueLimit);
  while (handed_ < queue_.size() && handed_ < most) {
    Queued& next = queue_[handed_];
    const int result =
        mosquitto_publish(client_, &next.mid, options_.address.topic.c_str(),
                          static_cast<int>(next.payload.size()), next.payload.data(), kQos, false);
    // A message refused for want of a connection stays with libmosquitto all
    // the same, which sends it after the next connection is made.
    if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN) return;
    ++handed_;
    if (result != MOSQ_ERR_SUCCESS) return;
  }
}

void Publisher::LinkUp() {
  mosquitto_publish(client_, nullptr, statusTopic_.c_str(), static_cast<int>(kOnline.size()),
                    kOnline.data(), kQos, true);
  const std::lock_guard lock(mutex_);
  connected_ = true;
  if (!problem_.empty()) Notice("broker " + name_ + " connected");
  problem_.clear();
  SayDropped();
}

void Publisher::LinkDown(const std::string& problem) {
  const std::lock_guard lock(mutex_);
  connected_ = false;
  if (problem != problem_) Notice(problem);
  problem_ = problem;
}

void Publisher::CloseLink(Clock::time_point deadline) {
  offlineAcknowledged_ = false;
  if (mosquitto_publish(client_, &offlineMid_, statusTopic_.c_str(),
                        static_cast<int>(kOffline.size()), kOffline.data(), kQos,
                        true) != MOSQ_ERR_SUCCESS) {
    return;
  }
  const Clock::time_point offlineBy = std::max(deadline, Clock::now() + kClosingTime);
  while (!offlineAcknowledged_ && Clock::now() < offlineBy) {
    if (Serve(offlineBy) != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) return;
  }
  // Without its acknowledgement the connection is dropped instead, and the
  // broker publishes the will, "offline" too.
  if (!offlineAcknowledged_) return;
  if (mosquitto_disconnect(client_) != MOSQ_ERR_SUCCESS) return;
  const Clock::time_point closedBy = Clock::now() + kClosingTime;
  while (mosquitto_socket(client_) >= 0 && Clock::now() < closedBy) {
    if (Serve(closedBy) != MOSQ_ERR_SUCCESS) return;
  }
}

std::string Publisher::Problem(int result, int error, bool wasUp) const {
  const std::string broker = "broker " + name_;
  if (refusal_ != 0) return broker + " refused the connection: " + RefusalText(refusal_);
  if (result == MOSQ_ERR_TLS || !tlsProblem_.empty()) {
    return broker + ": the TLS connection failed" +
           (tlsProblem_.empty() ? std::string() : ": " + tlsProblem_);
  }
  const std::string reason = result == MOSQ_ERR_ERRNO && error != 0 ? std::strerror(error)
                             : result == MOSQ_ERR_CONN_LOST ? "the broker closed the connection"
                             : result == MOSQ_ERR_EAI       ? "its host name cannot be resolved"
                             : result == MOSQ_ERR_KEEPALIVE ? "no answer within the keep-alive time"
                             : result == MOSQ_ERR_PROTOCOL
                                 ? "it does not answer as an MQTT broker does"
                                 : mosquitto_strerror(result);
  if (wasUp) return broker + ": connection lost: " + reason;
  return broker + " cannot be reached: " + reason;
}

void Publisher::OnConnect(mosquitto*, void* self, int code) {
  auto& publisher = *static_cast<Publisher*>(self);
  if (code == 0) {
    publisher.accepted_ = true;
  } else {
    publisher.refusal_ = code;
  }
}

void Publisher::OnDisconnect(mosquitto*, void* self, int result) {
  auto& publisher = *static_cast<Publisher*>(self);
  if (result == MOSQ_ERR_ERRNO) publisher.socketError_ = errno;
}

void Publisher::OnPublish(mosquitto*, void* self, int mid) {
  auto& publisher = *static_cast<Publisher*>(self);
  if (mid == publisher.offlineMid_ && publisher.offlineMid_ != 0) {
    publisher.offlineAcknowledged_ = true;
    return;
  }
  const std::lock_guard lock(publisher.mutex_);
  const auto handedEnd = publisher.queue_.begin() + static_cast<std::ptrdiff_t>(publisher.handed_);
  const auto acknowledged = std::find_if(publisher.queue_.begin(), handedEnd,
                                         [mid](const Queued& queued) { return queued.mid == mid; });
  if (acknowledged == handedEnd) return;  // "online", or a message dropped meanwhile
  publisher.queue_.erase(acknowledged);
  --publisher.handed_;
}

// OpenSSL's reason for a failed handshake comes only through the log:
// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed".
void Publisher::OnLog(mosquitto*, void* self, int level, const char* text) {
  auto& publisher = *static_cast<Publisher*>(self);
  if ((level & MOSQ_LOG_ERR) == 0 || text == nullptr) return;
  const std::string_view line(text);
  if (!line.starts_with("OpenSSL Error") || !publisher.tlsProblem_.empty()) return;
  const std::size_t colon = line.rfind(':');
  std::string_view words = colon == std::string_view::npos ? line : line.substr(colon + 1);
  while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
  publisher.tlsProblem_ = std::string(words);
}

}  // namespace publish
