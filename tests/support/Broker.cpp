#include "support/Broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace test_support {

namespace {

// mosquitto lives in /usr/sbin, which a user's PATH may lack.
std::string Program(const std::string& name) {
  for (const char* folder : {"/usr/sbin/", "/usr/bin/", "/usr/local/sbin/", "/usr/local/bin/"}) {
    const std::string path = folder + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return name;
}

// Starts a program with its output appended to `output`. It is ended with the
// test program, should that die before its own clean-up: no broker is ever
// left running.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& output) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only calls that are safe after fork.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != parent) ::_exit(127);
  const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ::dup2(fd, 1);
    ::dup2(fd, 2);
  }
  ::execv(argv[0], argv.data());
  ::_exit(127);
}

// Waits for `pid` to end, with a bound; kills it when it does not.
int Reap(pid_t pid) {
  int status = 0;
  const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; });
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  return status;
}

bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

}  // namespace

bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds patience) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

bool RunProgram(const std::vector<std::string>& arguments, const std::string& log) {
  std::vector<std::string> command = arguments;
  command.front() = Program(command.front());
  const pid_t pid = Spawn(command, log);
  if (pid <= 0) return false;
  const int status = Reap(pid);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

Broker::Broker(BrokerOptions options) : options_(std::move(options)), port_(FreePort()) {
  char folder[] = "/tmp/tarvix-broker-XXXXXX";
  folder_ = ::mkdtemp(folder) != nullptr ? folder : "/tmp";
  std::ofstream config(folder_ + "/mosquitto.conf");
  config << "listener " << port_ << " 127.0.0.1\n";
  // Started as root, mosquitto would change to a user "mosquitto" that may
  // not reach this folder.
  if (::geteuid() == 0) config << "user root\n";
  if (options_.persistence) {
    config << "persistence true\npersistence_location " << folder_ << "/\n";
  }
  if (options_.user) {
    const std::string passwords = folder_ + "/passwords";
    RunProgram(
        {"mosquitto_passwd", "-b", "-c", passwords, options_.user->first, options_.user->second},
        folder_ + "/broker.log");
    config << "allow_anonymous false\npassword_file " << passwords << "\n";
  } else {
    config << "allow_anonymous true\n";
  }
  if (options_.acl) {
    std::ofstream(folder_ + "/acl") << *options_.acl;
    config << "acl_file " << folder_ << "/acl\nlog_type all\n";
  }
  if (options_.tls) {
    tlsPort_ = FreePort();
    config << "listener " << tlsPort_ << " 127.0.0.1\ncertfile " << options_.tls->certificate
           << "\nkeyfile " << options_.tls->key << "\n";
  }
}

Broker::~Broker() {
  Stop();
  std::error_code ignored;
  if (folder_ != "/tmp") std::filesystem::remove_all(folder_, ignored);
}

bool Broker::Start() {
  if (pid_ > 0) return true;
  pid_ = Spawn({Program("mosquitto"), "-c", folder_ + "/mosquitto.conf"}, folder_ + "/broker.log");
  if (pid_ <= 0) return false;
  return WaitFor([this] {
           int status = 0;
           if (::waitpid(pid_, &status, WNOHANG) == pid_) {
             pid_ = -1;
             return true;  // ended: it will not take connections
           }
           return Accepts(port_);
         }) &&
         pid_ > 0;
}

void Broker::Stop() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  Reap(pid_);
  pid_ = -1;
}

void Broker::ChangeAcl(const std::string& acl) {
  std::ofstream(folder_ + "/acl") << acl;
  if (pid_ > 0) ::kill(pid_, SIGHUP);
}

std::size_t Broker::LogCount(const std::string& text) const {
  const std::string log = Log();
  std::size_t count = 0;
  for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) {
    ++count;
  }
  return count;
}

std::string Broker::Log() const {
  std::ifstream log(folder_ + "/broker.log");
  std::stringstream text;
  text << log.rdbuf();
  return text.str();
}

Subscriber::Subscriber(int port, std::vector<std::string> topics, std::string id)
    : port_(port), topics_(std::move(topics)) {
  mosquitto_lib_init();
  client_ = mosquitto_new(id.empty() ? nullptr : id.c_str(), id.empty(), this);
  mosquitto_connect_callback_set(client_, &Subscriber::OnConnect);
  mosquitto_subscribe_callback_set(client_, &Subscriber::OnSubscribe);
  mosquitto_message_callback_set(client_, &Subscriber::OnMessage);
  mosquitto_reconnect_delay_set(client_, 1, 1, false);
}

Subscriber::~Subscriber() {
  mosquitto_disconnect(client_);
  mosquitto_loop_stop(client_, true);
  mosquitto_destroy(client_);
}

bool Subscriber::Subscribe() {
  if (mosquitto_connect_async(client_, "127.0.0.1", port_, 30) != MOSQ_ERR_SUCCESS) return false;
  if (mosquitto_loop_start(client_) != MOSQ_ERR_SUCCESS) return false;
  return WaitFor([this] {
    const std::lock_guard lock(mutex_);
    return subscriptions_ >= static_cast<int>(topics_.size());
  });
}

std::vector<Received> Subscriber::Messages() const {
  const std::lock_guard lock(mutex_);
  return received_;
}

std::vector<std::string> Subscriber::Payloads(const std::string& topic) const {
  std::vector<std::string> payloads;
  for (const Received& message : Messages()) {
    if (message.topic == topic) payloads.push_back(message.payload);
  }
  return payloads;
}

bool Subscriber::WaitForMessages(const std::string& topic, std::size_t count) const {
  return WaitFor([&] { return Payloads(topic).size() >= count; });
}

// Subscribes on every connection: a restarted broker without persistence
// has forgotten the subscriptions.
void Subscriber::OnConnect(mosquitto* client, void* self, int code) {
  if (code != 0) return;
  for (const std::string& topic : static_cast<Subscriber*>(self)->topics_) {
    mosquitto_subscribe(client, nullptr, topic.c_str(), 1);
  }
}

void Subscriber::OnSubscribe(mosquitto*, void* self, int, int, const int*) {
  auto& subscriber = *static_cast<Subscriber*>(self);
  const std::lock_guard lock(subscriber.mutex_);
  ++subscriber.subscriptions_;
}

void Subscriber::OnMessage(mosquitto*, void* self, const mosquitto_message* message) {
  auto& subscriber = *static_cast<Subscriber*>(self);
  const std::lock_guard lock(subscriber.mutex_);
  subscriber.received_.push_back({message->topic,
                                  std::string(static_cast<const char*>(message->payload),
                                              static_cast<std::size_t>(message->payloadlen)),
                                  message->retain});
}

}  // namespace test_support
