#pragma once
// Sends messages to an MQTT broker (QoS 1) from a network thread of its own,
// so that the caller never waits for the network. Messages wait in order in a
// bounded queue while the broker is away, and stay there until the broker has
// acknowledged them (PUBACK): a message handed over before a lost connection
// is sent again by libmosquitto after the next one, and a broker restart loses
// nothing. Failed connections are tried again after 1 s, then twice as long
// each time up to 30 s. TOPIC/status holds "online" (retained) while
// connected and "offline" after a clean stop; "offline" is also the will the
// broker publishes when the connection breaks.
//
// It speaks MQTT 5 where the broker does, falling back to 3.1.1 where it does
// not, so that a message the broker refuses (a PUBACK reason of 0x80 or more,
// as when its ACL denies the topic) is known: it stays queued, as for a broker
// that is away, and is offered again after the same back-off. With 3.1.1 a
// broker can only refuse by closing the connection, which counts the same
// way: the back-off starts again from 1 s only once the broker has
// acknowledged a message. Each cause of failure is said once until then.
//
// The network thread is ours rather than libmosquitto's (mosquitto_loop_start)
// because that one ends for good after a TLS failure and retries without
// saying why; ours runs mosquitto_loop, sees every failure and keeps trying.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "publish/BrokerUrl.h"
#include "publish/Secret.h"

struct mosquitto;
struct mqtt5__property;

namespace publish {

// How many messages wait at most: over a day of rows at one a second.
inline constexpr std::size_t kQueueLimit = 100000;

struct PublisherOptions {
  BrokerAddress address;
  // Sent with address.user; none without a user. Kept out of core dumps.
  std::shared_ptr<const Secret> password;
  std::size_t queueLimit = kQueueLimit;
  std::chrono::milliseconds firstRetry{1000};
  std::chrono::milliseconds longestRetry{30000};
  // The certificates that mqtts:// trusts: the system's store.
  std::string caPath = "/etc/ssl/certs";
};

struct PublisherState {
  bool connected = false;
  // Messages the broker has not acknowledged yet.
  std::size_t waiting = 0;
};

class Publisher {
 public:
  explicit Publisher(PublisherOptions options);
  // Stops as Stop(0) would.
  ~Publisher();
  Publisher(const Publisher&) = delete;
  Publisher& operator=(const Publisher&) = delete;

  // Makes the client and starts the network thread, which connects at once.
  // Returns why it cannot (a TLS set-up libmosquitto refuses); then nothing
  // is sent, and Publish only queues.
  std::optional<std::string> Start();

  // Queues `payload` for TOPIC. Takes only the queue's lock: never waits for
  // the network. When the queue is full the oldest message not yet handed to
  // the broker makes room.
  void Publish(std::string payload);

  // Gives what is queued up to `grace` to reach the broker, publishes
  // "offline" on TOPIC/status and closes the connection; returns how many
  // messages the broker never acknowledged. A broker that is not connected
  // and not being connected to gets no grace. Calls after the first return 0.
  std::size_t Stop(std::chrono::milliseconds grace);

  PublisherState State() const;

  // What has happened since the last call, in plain words, each problem once
  // until the connection is made again, e.g. "broker 127.0.0.1:1884 cannot
  // be reached: Connection refused". Never holds the password.
  std::vector<std::string> TakeNotices();

  const BrokerAddress& Address() const { return options_.address; }

 private:
  using Clock = std::chrono::steady_clock;
  enum class Link { kDown, kConnecting, kUp };

  struct Queued {
    std::string payload;
    int mid = 0;              // libmosquitto's message id once handed over
    bool withClient = false;  // handed to libmosquitto, not yet acknowledged
  };

  // The network thread.
  void Run();
  // Waits for the socket or a wake-up until `until` (a second at most), then
  // lets libmosquitto read, write and keep the connection alive.
  int Serve(Clock::time_point until);
  void WaitForWake(Clock::time_point until);
  // Hands the queue's next messages to libmosquitto, a few at a time; after
  // a refusal, only the first, once the back-off is over.
  void HandOut();
  void LinkUp();
  void LinkDown(const std::string& problem);
  // A cause of failure: said unless it has been since the broker last
  // acknowledged a message.
  void Trouble(const std::string& problem);  // with mutex_ held
  // The broker acknowledged a message: the back-off and the causes said start afresh.
  void Acknowledged();  // with mutex_ held
  // The broker refused a message with `reason`; it stays queued.
  void Refused(Queued& message, int reason, const std::string& topic);  // with mutex_ held
  // Publishes "offline", waits for its acknowledgement, then disconnects.
  void CloseLink(Clock::time_point deadline);
  bool StopRequested(Clock::time_point* deadline = nullptr) const;
  bool Drained() const;
  // Why the last attempt or connection failed, from libmosquitto's result.
  std::string Problem(int result, int error, bool wasUp) const;
  void Notice(std::string text);  // with mutex_ held
  void SayDropped();              // with mutex_ held
  void Wake();

  // Wraps the certificate check of the TLS connection just begun, to learn
  // why it fails.
  void WatchCertificateCheck();

  static void OnConnect(mosquitto* client, void* self, int code, int flags,
                        const ::mqtt5__property* properties);
  static void OnDisconnect(mosquitto* client, void* self, int result,
                           const ::mqtt5__property* properties);
  static void OnPublish(mosquitto* client, void* self, int mid, int reason,
                        const ::mqtt5__property* properties);
  static void OnLog(mosquitto* client, void* self, int level, const char* text);

  const PublisherOptions options_;
  const std::string name_;         // "host:port", for the notices
  const std::string statusTopic_;  // TOPIC/status
  mosquitto* client_ = nullptr;
  int wakeFd_ = -1;  // an eventfd the network thread also waits on
  std::thread thread_;

  // Shared by the caller's thread and the network thread.
  mutable std::mutex mutex_;
  std::deque<Queued> queue_;
  bool connected_ = false;
  bool stopRequested_ = false;
  Clock::time_point stopDeadline_;
  std::vector<std::string> notices_;
  // The causes said since the broker last acknowledged a message, and
  // whether one of them was a failed or lost connection.
  std::vector<std::string> said_;
  bool linkTroubleSaid_ = false;
  std::uint64_t dropped_ = 0;  // messages dropped from a full queue, not yet said
  bool stopped_ = false;

  // The network thread's own, also set by libmosquitto's callbacks, which run
  // on it inside mosquitto_loop.
  int refusal_ = 0;         // the CONNACK code of a refused connection
  bool accepted_ = false;   // the broker has just accepted the connection
  bool answered_ = false;   // a CONNACK came, accepting or not
  int version_ = 0;         // the MQTT version asked for: 5, or 4 for 3.1.1
  bool versionKnown_ = false;  // the broker has accepted version_
  int onlineMid_ = 0;
  bool onlineRefused_ = false;  // the broker refused "online" on TOPIC/status
  bool certificateWatched_ = false;  // this attempt's TLS check is wrapped
  int verifyError_ = 0;     // why the broker's certificate was not accepted
  int socketError_ = 0;     // errno when libmosquitto dropped the connection
  std::string tlsProblem_;  // OpenSSL's words for a failed handshake
  int offlineMid_ = 0;
  // Set by a refused message: nothing more is handed out before then, and
  // then only the first message until one is acknowledged.
  std::optional<Clock::time_point> heldUntil_;
  std::chrono::milliseconds retry_{0};  // the back-off's next wait
  bool offlineAcknowledged_ = false;
};

}  // namespace publish
