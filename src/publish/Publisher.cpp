#include "publish/Publisher.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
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

// Words for a refusing CONNACK: MQTT 3.1.1's codes (1 to 5) and MQTT 5's
// reasons (0x80 and above) alike.
std::string RefusalText(int code) {
  switch (code) {
    case 1:
    case MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION:
      return "it does not speak this MQTT version";
    case 2:
    case MQTT_RC_CLIENTID_NOT_VALID:
      return "it rejected the client identifier";
    case 3:
    case MQTT_RC_SERVER_UNAVAILABLE:
      return "it is unavailable";
    case MQTT_RC_SERVER_BUSY:
      return "it is busy";
    case 4:
    case MQTT_RC_BAD_USERNAME_OR_PASSWORD:
      return "bad user name or password";
    case 5:
    case MQTT_RC_NOT_AUTHORIZED:
      return "not authorised (check the user name and password)";
    case MQTT_RC_BANNED:
      return "this client is banned";
    default:
      return mosquitto_reason_string(code);
  }
}

// The MQTT versions tried, best first: 5, which says why a message is
// refused, then 3.1.1.
constexpr int kVersion5 = MQTT_PROTOCOL_V5;
constexpr int kVersion311 = MQTT_PROTOCOL_V311;

// The certificate check of the TLS connection being made on this thread:
// libmosquitto's own, which it wraps, and the first error it met.
struct CertificateCheck {
  int (*own)(int, X509_STORE_CTX*) = nullptr;
  int* error = nullptr;
};
thread_local CertificateCheck certificateCheck;

int CheckCertificate(int preverified, X509_STORE_CTX* context) {
  const int accepted = certificateCheck.own != nullptr
                           ? certificateCheck.own(preverified, context)
                           : preverified;
  if (accepted == 0 && certificateCheck.error != nullptr && *certificateCheck.error == 0) {
    // Without an error of OpenSSL's own, it was libmosquitto's check of the host.
    *certificateCheck.error = preverified != 0 ? X509_V_ERR_HOSTNAME_MISMATCH
                                               : X509_STORE_CTX_get_error(context);
  }
  return accepted;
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
  version_ = kVersion5;
  mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, version_);
  mosquitto_connect_v5_callback_set(client_, &Publisher::OnConnect);
  mosquitto_disconnect_v5_callback_set(client_, &Publisher::OnDisconnect);
  mosquitto_publish_v5_callback_set(client_, &Publisher::OnPublish);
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
      const auto waiting = std::find_if(queue_.begin(), queue_.end(),
                                        [](const Queued& queued) { return !queued.withClient; });
      if (waiting == queue_.end()) return;
      queue_.erase(waiting);
    }
    queue_.push_back({std::move(payload), 0, false});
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
  retry_ = options_.firstRetry;
  Clock::time_point nextAttempt = Clock::now();
  const auto failed = [&](const std::string& problem) {
    LinkDown(problem);
    link = Link::kDown;
    nextAttempt = Clock::now() + retry_;
    retry_ = std::min(retry_ * 2, options_.longestRetry);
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
      answered_ = false;
      socketError_ = 0;
      verifyError_ = 0;
      tlsProblem_.clear();
      errno = 0;
      mosquitto_int_option(client_, MOSQ_OPT_PROTOCOL_VERSION, version_);
      const BrokerAddress& address = options_.address;
      const int result = everTried ? mosquitto_reconnect_async(client_)
                                   : mosquitto_connect_async(client_, address.host.c_str(),
                                                             address.port, kKeepAliveSeconds);
      everTried = true;
      if (result != MOSQ_ERR_SUCCESS) {
        failed(Problem(result, errno, false));
        continue;
      }
      certificateWatched_ = false;
      WatchCertificateCheck();
      link = Link::kConnecting;
      continue;
    }
    if (stopping) {
      // "offline" and the goodbye get the end of the time given, so that the
      // whole stop keeps to it.
      if (link == Link::kUp && (Drained() || Clock::now() + kClosingTime >= deadline)) {
        CloseLink(deadline);
        return;
      }
      if (link == Link::kConnecting && Clock::now() >= deadline) return;
    }

    const Clock::time_point until = Clock::now() + kLongestWait;
    const int result =
        Serve(stopping ? std::min(until, std::max(Clock::now(), deadline - kClosingTime)) : until);
    if (result != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) {
      const bool wasUp = link == Link::kUp;
      // A broker that does not take MQTT 5 is asked again at once in 3.1.1:
      // it refuses the version, or closes the connection, or answers in a
      // form version 5 cannot read.
      const bool versionTrouble =
          refusal_ == 1 || refusal_ == MQTT_RC_UNSUPPORTED_PROTOCOL_VERSION ||
          (!answered_ && !wasUp && tlsProblem_.empty() && verifyError_ == 0 &&
           (result == MOSQ_ERR_PROTOCOL || result == MOSQ_ERR_MALFORMED_PACKET ||
            result == MOSQ_ERR_CONN_LOST || result == MOSQ_ERR_SUCCESS));
      if (version_ == kVersion5 && !versionKnown_ && versionTrouble &&
          socketError_ != ECONNREFUSED) {
        version_ = kVersion311;
        link = Link::kDown;
        nextAttempt = Clock::now();
        continue;
      }
      // 3.1.1 did no better: the trouble was not the version.
      if (version_ == kVersion311 && !versionKnown_) version_ = kVersion5;
      failed(Problem(result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_CONN_LOST : result, socketError_,
                     wasUp));
      continue;
    }
    if (accepted_) {
      // The CONNACK has been handled, and with it libmosquitto has sent again
      // what it held unacknowledged: new messages follow those.
      accepted_ = false;
      versionKnown_ = true;
      link = Link::kUp;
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
  // A connection that could not be made (refused, unreachable) is said at
  // once: with TLS, libmosquitto would wait for the keep-alive.
  if (socket >= 0 && (watched[0].revents & (POLLERR | POLLHUP)) != 0 && !answered_) {
    sockaddr_storage peer{};
    socklen_t peerLength = sizeof peer;
    if (::getpeername(socket, reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 &&
        errno == ENOTCONN) {
      int error = 0;
      socklen_t length = sizeof error;
      ::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length);
      // libmosquitto's first TLS write may already have taken the error;
      // a connection the broker answered (its SYN-ACK brings the TCP
      // options) and then dropped is libmosquitto's to tell.
      tcp_info info{};
      socklen_t infoLength = sizeof info;
      const bool answered = ::getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &infoLength) == 0 &&
                            info.tcpi_options != 0;
      if (error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
          error == ETIMEDOUT || (error == 0 && !answered)) {
        socketError_ = error != 0 ? error : ECONNREFUSED;
        mosquitto_disconnect(client_);
        return MOSQ_ERR_ERRNO;
      }
    }
  }
  // What poll found ready is there for mosquitto_loop's own look: no wait.
  socketError_ = 0;
  errno = 0;
  const int result = mosquitto_loop(client_, 0, 1);
  if (result != MOSQ_ERR_SUCCESS && socketError_ == 0) socketError_ = errno;
  // The TLS connection is begun inside mosquitto_loop; the broker's
  // certificate comes in a later one.
  if (options_.address.tls && !certificateWatched_) WatchCertificateCheck();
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

void Publisher::WatchCertificateCheck() {
  auto* tls = static_cast<SSL*>(mosquitto_ssl_get(client_));
  if (tls == nullptr) return;
  certificateWatched_ = true;
  certificateCheck.own = SSL_get_verify_callback(tls);
  certificateCheck.error = &verifyError_;
  SSL_set_verify(tls, SSL_get_verify_mode(tls), &CheckCertificate);
}

void Publisher::HandOut() {
  const std::lock_guard lock(mutex_);
  std::size_t withClient = static_cast<std::size_t>(std::count_if(
      queue_.begin(), queue_.end(), [](const Queued& queued) { return queued.withClient; }));
  std::size_t most = std::min(kHandedAtOnce, options_.queueLimit);
  if (heldUntil_) {
    // After a refusal: the first message alone, once the back-off is over
    // and what libmosquitto still held has been answered.
    if (Clock::now() < *heldUntil_ || withClient > 0) return;
    most = 1;
  }
  for (Queued& next : queue_) {
    if (withClient >= most) return;
    if (next.withClient) continue;
    const int result =
        mosquitto_publish(client_, &next.mid, options_.address.topic.c_str(),
                          static_cast<int>(next.payload.size()), next.payload.data(), kQos, false);
    // A message refused for want of a connection stays with libmosquitto all
    // the same, which sends it after the next connection is made.
    if (result != MOSQ_ERR_SUCCESS && result != MOSQ_ERR_NO_CONN) return;
    next.withClient = true;
    ++withClient;
    if (heldUntil_) heldUntil_ = Clock::time_point::max();  // until it is answered
    if (result != MOSQ_ERR_SUCCESS) return;
  }
}

void Publisher::LinkUp() {
  onlineMid_ = 0;
  onlineRefused_ = false;
  mosquitto_publish(client_, &onlineMid_, statusTopic_.c_str(), static_cast<int>(kOnline.size()),
                    kOnline.data(), kQos, true);
  const std::lock_guard lock(mutex_);
  connected_ = true;
  SayDropped();
}

void Publisher::LinkDown(const std::string& problem) {
  const std::lock_guard lock(mutex_);
  connected_ = false;
  linkTroubleSaid_ = true;
  Trouble(problem);
}

void Publisher::Trouble(const std::string& problem) {
  if (std::find(said_.begin(), said_.end(), problem) != said_.end()) return;
  said_.push_back(problem);
  Notice(problem);
}

void Publisher::Acknowledged() {
  retry_ = options_.firstRetry;
  heldUntil_.reset();
  connected_ = true;
  if (said_.empty()) return;
  Notice(linkTroubleSaid_ ? "broker " + name_ + " connected"
                          : "broker " + name_ + " takes the messages again");
  said_.clear();
  linkTroubleSaid_ = false;
}

void Publisher::Refused(Queued& message, int reason, const std::string& topic) {
  message.withClient = false;
  connected_ = false;
  const std::string& user = options_.address.user;
  Trouble(reason == MQTT_RC_NOT_AUTHORIZED
              ? "broker " + name_ + " does not let " +
                    (user.empty() ? std::string("anonymous clients") : user) + " publish on " +
                    topic
              : "broker " + name_ + " refused a message on " + topic + ": " +
                    mosquitto_reason_string(reason));
  // Offered again after the back-off, as after a failed connection.
  if (!heldUntil_ || *heldUntil_ == Clock::time_point::max()) {
    heldUntil_ = Clock::now() + retry_;
    retry_ = std::min(retry_ * 2, options_.longestRetry);
  }
}

void Publisher::CloseLink(Clock::time_point deadline) {
  offlineAcknowledged_ = false;
  if (mosquitto_publish(client_, &offlineMid_, statusTopic_.c_str(),
                        static_cast<int>(kOffline.size()), kOffline.data(), kQos,
                        true) != MOSQ_ERR_SUCCESS) {
    return;
  }
  // "offline" and the DISCONNECT after it share what is left of the time,
  // and always get a little.
  const Clock::time_point end = std::max(deadline, Clock::now() + kClosingTime);
  const Clock::time_point offlineBy = end - (end - Clock::now()) / 3;
  while (!offlineAcknowledged_ && Clock::now() < offlineBy) {
    if (Serve(offlineBy) != MOSQ_ERR_SUCCESS || mosquitto_socket(client_) < 0) return;
  }
  // Without its acknowledgement the connection is dropped instead, and the
  // broker publishes the will, "offline" too.
  if (!offlineAcknowledged_) return;
  if (mosquitto_disconnect(client_) != MOSQ_ERR_SUCCESS) return;
  while (mosquitto_socket(client_) >= 0 && Clock::now() < end) {
    if (Serve(end) != MOSQ_ERR_SUCCESS) return;
  }
}

std::string Publisher::Problem(int result, int error, bool wasUp) const {
  const std::string broker = "broker " + name_;
  if (refusal_ != 0) return broker + " refused the connection: " + RefusalText(refusal_);
  // libmosquitto checks the host in its own certificate callback, which
  // leaves OpenSSL no reason of its own (X509_V_ERR_UNSPECIFIED).
  if (verifyError_ == X509_V_ERR_HOSTNAME_MISMATCH ||
      verifyError_ == X509_V_ERR_IP_ADDRESS_MISMATCH || verifyError_ == X509_V_ERR_UNSPECIFIED) {
    return broker + ": the TLS connection failed: its certificate is not for " +
           options_.address.host;
  }
  if (verifyError_ != 0) {
    return broker + ": the TLS connection failed: its certificate is not trusted (" +
           X509_verify_cert_error_string(verifyError_) + ")";
  }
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

void Publisher::OnConnect(mosquitto*, void* self, int code, int, const mosquitto_property*) {
  auto& publisher = *static_cast<Publisher*>(self);
  publisher.answered_ = true;
  if (code == 0) {
    publisher.accepted_ = true;
  } else {
    publisher.refusal_ = code;
  }
}

void Publisher::OnDisconnect(mosquitto*, void* self, int result, const mosquitto_property*) {
  auto& publisher = *static_cast<Publisher*>(self);
  if (result == MOSQ_ERR_ERRNO) publisher.socketError_ = errno;
}

void Publisher::OnPublish(mosquitto*, void* self, int mid, int reason, const mosquitto_property*) {
  auto& publisher = *static_cast<Publisher*>(self);
  const bool refused = reason >= 0x80;
  if (mid == publisher.offlineMid_ && publisher.offlineMid_ != 0) {
    publisher.offlineAcknowledged_ = true;
    return;
  }
  const std::lock_guard lock(publisher.mutex_);
  if (mid == publisher.onlineMid_ && publisher.onlineMid_ != 0) {
    publisher.onlineMid_ = 0;
    // With rows waiting, whether they are taken is what counts.
    if (!refused) {
      if (publisher.queue_.empty()) publisher.Acknowledged();
    } else {
      publisher.onlineRefused_ = true;
      const std::string& user = publisher.options_.address.user;
      publisher.Trouble("broker " + publisher.name_ + " does not let " +
                        (user.empty() ? std::string("anonymous clients") : user) +
                        " publish on " + publisher.statusTopic_);
    }
    return;
  }
  const auto acknowledged =
      std::find_if(publisher.queue_.begin(), publisher.queue_.end(), [mid](const Queued& queued) {
        return queued.withClient && queued.mid == mid;
      });
  if (acknowledged == publisher.queue_.end()) return;  // a message dropped meanwhile
  if (refused) {
    publisher.Refused(*acknowledged, reason, publisher.options_.address.topic);
    return;
  }
  publisher.queue_.erase(acknowledged);
  const bool wasRefused = publisher.heldUntil_.has_value();
  publisher.Acknowledged();
  // Taken again after a refusal, as when the broker's ACL has been changed:
  // "online" too, if it was refused with the rows.
  if (wasRefused && publisher.onlineRefused_) {
    publisher.onlineRefused_ = false;
    mosquitto_publish(publisher.client_, &publisher.onlineMid_, publisher.statusTopic_.c_str(),
                      static_cast<int>(kOnline.size()), kOnline.data(), kQos, true);
  }
}

// OpenSSL's reason for a failed handshake comes only through the log:
// "OpenSSL Error[0]: error:0A000086:SSL routines::certificate verify failed".
// The connection is still there then, with the certificate check's result.
void Publisher::OnLog(mosquitto* client, void* self, int level, const char* text) {
  auto& publisher = *static_cast<Publisher*>(self);
  if ((level & MOSQ_LOG_ERR) == 0 || text == nullptr) return;
  const std::string_view line(text);
  if (!line.starts_with("OpenSSL Error")) return;
  if (auto* tls = static_cast<SSL*>(mosquitto_ssl_get(client));
      tls != nullptr && publisher.verifyError_ == 0) {
    publisher.verifyError_ = static_cast<int>(SSL_get_verify_result(tls));
  }
  if (!publisher.tlsProblem_.empty()) return;
  const std::size_t colon = line.rfind(':');
  std::string_view words = colon == std::string_view::npos ? line : line.substr(colon + 1);
  while (!words.empty() && words.front() == ' ') words.remove_prefix(1);
  publisher.tlsProblem_ = std::string(words);
}

}  // namespace publish
