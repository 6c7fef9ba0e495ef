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
    int mid = 0;  // libmosquitto's message id once handed over
  };

  // The network thread.
  void Run();
  // Waits for the socket or a wake-up until `until` (a second at most), then
  // lets libmosquitto read, write and keep the connection alive.
  int Serve(Clock::time_point until);
  void WaitForWake(Clock::time_point until);
  // Hands the queue's next messages to libmosquitto, a few at a time.
  void HandOut();
  void LinkUp();
  void LinkDown(const std::string& problem);
  // Publishes "offline", waits for its acknowledgement, then disconnects.
  void CloseLink(Clock::time_point deadline);
  bool StopRequested(Clock::time_point* deadline = nullptr) const;
  bool Drained() const;
  // Why the last attempt or connection failed, from libmosquitto's result.
  std::string Problem(int result, int error, bool wasUp) const;
  void Notice(std::string text);  // with mutex_ held
  void SayDropped();              // with mutex_ held
  void Wake();

  static void OnConnect(mosquitto* client, void* self, int code);
  static void OnDisconnect(mosquitto* client, void* self, int result);
  static void OnPublish(mosquitto* client, void* self, int mid);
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
  std::size_t handed_ = 0;  // queue_'s first entries, with libmosquitto until acknowledged
  bool connected_ = false;
  bool stopRequested_ = false;
  Clock::time_point stopDeadline_;
  std::vector<std::string> notices_;
  std::string problem_;        // the problem last said; empty while none is
  std::uint64_t dropped_ = 0;  // messages dropped from a full queue, not yet said
  bool stopped_ = false;

  // The network thread's own, also set by libmosquitto's callbacks, which run
  // on it inside mosquitto_loop.
  int refusal_ = 0;         // the CONNACK code of a refused connection
  bool accepted_ = false;   // the broker has just accepted the connection
  int socketError_ = 0;     // errno when libmosquitto dropped the connection
  std::string tlsProblem_;  // OpenSSL's words for a failed handshake
  int offlineMid_ = 0;
  bool offlineAcknowledged_ = false;
};

}  // namespace publish
