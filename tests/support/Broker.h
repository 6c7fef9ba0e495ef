#pragma once
// A real mosquitto broker for the tests, on 127.0.0.1 at a free port, with its
// configuration (and persistence and password file when asked for) in a
// temporary folder; and a real subscriber that collects what arrives. Both
// wait only with bounds, so that no test can hang.

#include <mosquitto.h>
#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

inline constexpr std::chrono::seconds kBrokerPatience{10};

// Polls `done` until it holds or `patience` has passed.
bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds patience = kBrokerPatience);

// A port on 127.0.0.1 that nothing listens on now.
int FreePort();

// Runs a program to its end, its output appended to `log`; whether it
// ended with status 0.
bool RunProgram(const std::vector<std::string>& arguments, const std::string& log);

// The files of a TLS listener.
struct TlsFiles {
  std::string certificate;
  std::string key;
};

struct BrokerOptions {
  // Keeps sessions and queued messages across a restart.
  bool persistence = false;
  // A user with this password; anonymous clients are then refused.
  std::optional<std::pair<std::string, std::string>> user;
  // A second listener, on TlsPort(), that speaks TLS with this certificate.
  std::optional<TlsFiles> tls;
  // The text of an ACL file ("user bench1\ntopic write other/#\n"); with
  // one, every topic it does not grant is denied. Logs every packet too.
  std::optional<std::string> acl;
};

class Broker {
 public:
  explicit Broker(BrokerOptions options = {});
  // Stops the broker and removes its folder.
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  // Starts mosquitto and waits until it takes connections; false when it
  // does not (its log says why: Log()).
  bool Start();
  // SIGTERM (it saves its persistence), and waits for its end.
  void Stop();
  // Replaces the ACL file's text and has the running broker read it again
  // (SIGHUP).
  void ChangeAcl(const std::string& acl);
  // How often `text` stands in the broker's log ("New connection").
  std::size_t LogCount(const std::string& text) const;

  int Port() const { return port_; }
  int TlsPort() const { return tlsPort_; }
  std::string Log() const;

 private:
  BrokerOptions options_;
  std::string folder_;
  int port_ = 0;
  int tlsPort_ = 0;
  pid_t pid_ = -1;
};

struct Received {
  std::string topic;
  std::string payload;
  bool retained = false;
};

// A QoS 1 subscriber on its own libmosquitto thread, which reconnects by
// itself after the broker has gone away.
class Subscriber {
 public:
  // With an id, a persistent session: the broker keeps its subscription and
  // the messages for it while it is disconnected.
  Subscriber(int port, std::vector<std::string> topics, std::string id = {});
  ~Subscriber();
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  // Connects and waits until the broker has confirmed the subscriptions.
  bool Subscribe();
  std::vector<Received> Messages() const;
  // Waits until `count` messages have arrived on `topic`.
  bool WaitForMessages(const std::string& topic, std::size_t count) const;
  // The payloads received on `topic`, in order.
  std::vector<std::string> Payloads(const std::string& topic) const;

 private:
  static void OnConnect(mosquitto*, void* self, int code);
  static void OnSubscribe(mosquitto*, void* self, int, int, const int*);
  static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);

  int port_;
  std::vector<std::string> topics_;
  mosquitto* client_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  int subscriptions_ = 0;
};

}  // namespace test_support
