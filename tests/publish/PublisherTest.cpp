#include "publish/Publisher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/Broker.h"

namespace {

using std::chrono::milliseconds;
using test_support::Broker;
using test_support::BrokerOptions;
using test_support::RunProgram;
using test_support::Subscriber;
using test_support::WaitFor;

const std::string kTopic = "lab/bench1/rail";
const std::string kStatus = kTopic + "/status";

BrokerOptions Persistent() {
  BrokerOptions options;
  options.persistence = true;
  return options;
}

BrokerOptions WithUser(const std::string& user, const std::string& password) {
  BrokerOptions options;
  options.user = std::pair{user, password};
  return options;
}

BrokerOptions WithTls(const test_support::TlsFiles& files) {
  BrokerOptions options;
  options.tls = files;
  return options;
}

std::vector<std::string> Numbered(int first, int last) {
  std::vector<std::string> payloads;
  for (int i = first; i <= last; ++i) payloads.push_back("{\"n\": " + std::to_string(i) + "}");
  return payloads;
}

// The payloads in the order they first arrived: QoS 1 may bring one twice.
std::vector<std::string> FirstArrivals(const std::vector<std::string>& payloads) {
  std::vector<std::string> first;
  for (const std::string& payload : payloads) {
    if (std::find(first.begin(), first.end(), payload) == first.end()) first.push_back(payload);
  }
  return first;
}

class PublisherTest : public ::testing::Test {
 protected:
  // Quick retries: the tests wait for conditions, and a second each time
  // would only make them slow.
  publish::PublisherOptions Options(int port, bool tls = false) {
    publish::PublisherOptions options;
    options.address = {tls, "", "127.0.0.1", static_cast<std::uint16_t>(port), kTopic};
    options.firstRetry = milliseconds(50);
    options.longestRetry = milliseconds(200);
    return options;
  }
  std::unique_ptr<publish::Publisher> Started(publish::PublisherOptions options) {
    auto publisher = std::make_unique<publish::Publisher>(std::move(options));
    const auto error = publisher->Start();
    EXPECT_FALSE(error.has_value()) << *error;
    return publisher;
  }
  // Collects the notices as they come, until one holds `part`.
  bool WaitForNotice(publish::Publisher& publisher, const std::string& part) {
    return WaitFor([&] {
      for (std::string& notice : publisher.TakeNotices()) notices_.push_back(std::move(notice));
      return std::any_of(notices_.begin(), notices_.end(), [&](const std::string& notice) {
        return notice.find(part) != std::string::npos;
      });
    });
  }
  void TakeNotices(publish::Publisher& publisher) {
    for (std::string& notice : publisher.TakeNotices()) notices_.push_back(std::move(notice));
  }
  // A broker with persistence that has a persistent session subscribed to
  // the topic, then stopped: what is published while it is away reaches
  // the subscriber once it is back.
  void SessionWithBrokerAway() {
    broker_ = std::make_unique<Broker>(Persistent());
    ASSERT_TRUE(broker_->Start()) << broker_->Log();
    subscriber_ = std::make_unique<Subscriber>(broker_->Port(), std::vector<std::string>{kTopic},
                                               "tarvix-test-subscriber");
    ASSERT_TRUE(subscriber_->Subscribe());
    broker_->Stop();
  }

  std::vector<std::string> notices_;
  std::unique_ptr<Broker> broker_;
  std::unique_ptr<Subscriber> subscriber_;
};

TEST_F(PublisherTest, MessagesArriveInOrderAndTheStatusIsRetained) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  Subscriber subscriber(broker.Port(), {kTopic, kStatus});
  ASSERT_TRUE(subscriber.Subscribe());
  auto publisher = Started(Options(broker.Port()));
  const std::vector<std::string> sent = Numbered(1, 200);
  for (const std::string& payload : sent) publisher->Publish(payload);
  ASSERT_TRUE(subscriber.WaitForMessages(kTopic, sent.size()));
  EXPECT_EQ(subscriber.Payloads(kTopic), sent);
  ASSERT_TRUE(WaitFor([&] { return publisher->State().waiting == 0; }));
  EXPECT_TRUE(publisher->State().connected);

  EXPECT_EQ(publisher->Stop(milliseconds(2000)), 0u);
  ASSERT_TRUE(subscriber.WaitForMessages(kStatus, 2));
  EXPECT_EQ(subscriber.Payloads(kStatus), (std::vector<std::string>{"online", "offline"}));
  EXPECT_EQ(publisher->TakeNotices(), std::vector<std::string>{}) << "nothing went wrong";

  // A later subscriber is told the state at once: it is retained.
  Subscriber later(broker.Port(), {kStatus});
  ASSERT_TRUE(later.Subscribe());
  ASSERT_TRUE(later.WaitForMessages(kStatus, 1));
  EXPECT_EQ(later.Messages().front().payload, "offline");
  EXPECT_TRUE(later.Messages().front().retained);
}

// Messages published while the broker is down wait in order and all go out
// once it is back: at the start, and after it was stopped mid-run.
TEST_F(PublisherTest, ABrokerThatIsAwayOrRestartedLosesNothing) {
  SessionWithBrokerAway();
  auto publisher = Started(Options(broker_->Port()));
  for (const std::string& payload : Numbered(1, 5)) publisher->Publish(payload);
  ASSERT_TRUE(WaitForNotice(*publisher, "cannot be reached: Connection refused"));
  EXPECT_EQ(publisher->State().waiting, 5u);
  EXPECT_FALSE(publisher->State().connected);

  ASSERT_TRUE(broker_->Start()) << broker_->Log();
  ASSERT_TRUE(WaitFor([&] { return publisher->State().connected; }));
  for (const std::string& payload : Numbered(6, 10)) publisher->Publish(payload);
  ASSERT_TRUE(subscriber_->WaitForMessages(kTopic, 10));

  broker_->Stop();
  ASSERT_TRUE(WaitForNotice(*publisher, "connection lost"));
  EXPECT_FALSE(publisher->State().connected);
  for (const std::string& payload : Numbered(11, 20)) publisher->Publish(payload);
  ASSERT_TRUE(WaitFor([&] {
    TakeNotices(*publisher);
    return std::count_if(notices_.begin(), notices_.end(), [](const std::string& notice) {
             return notice.ends_with("cannot be reached: Connection refused");
           }) == 2;
  }));
  EXPECT_EQ(publisher->State().waiting, 10u);
  ASSERT_TRUE(broker_->Start()) << broker_->Log();
  for (const std::string& payload : Numbered(21, 25)) publisher->Publish(payload);
  ASSERT_TRUE(WaitFor([&] { return FirstArrivals(subscriber_->Payloads(kTopic)).size() == 25; }));
  EXPECT_EQ(FirstArrivals(subscriber_->Payloads(kTopic)), Numbered(1, 25));
  EXPECT_EQ(publisher->Stop(milliseconds(2000)), 0u);

  TakeNotices(*publisher);
  const std::string broker = "broker 127.0.0.1:" + std::to_string(broker_->Port());
  EXPECT_EQ(notices_, (std::vector<std::string>{
                          broker + " cannot be reached: Connection refused",
                          broker + " connected",
                          broker + ": connection lost: the broker closed the connection",
                          broker + " cannot be reached: Connection refused",
                          broker + " connected",
                      }));
}

// A full queue drops its oldest messages and says so, once as it begins and
// with the count later.
TEST_F(PublisherTest, AFullQueueDropsTheOldestAndSaysHowMany) {
  SessionWithBrokerAway();
  auto options = Options(broker_->Port());
  options.queueLimit = 5;
  auto publisher = Started(options);
  for (const std::string& payload : Numbered(1, 8)) publisher->Publish(payload);
  EXPECT_EQ(publisher->State().waiting, 5u);
  ASSERT_TRUE(broker_->Start()) << broker_->Log();
  ASSERT_TRUE(subscriber_->WaitForMessages(kTopic, 5));
  ASSERT_TRUE(WaitFor([&] { return publisher->State().waiting == 0; }));
  EXPECT_EQ(FirstArrivals(subscriber_->Payloads(kTopic)), Numbered(4, 8));
  publisher->Stop(milliseconds(2000));

  TakeNotices(*publisher);
  const std::string broker = "broker 127.0.0.1:" + std::to_string(broker_->Port());
  EXPECT_EQ(std::count(notices_.begin(), notices_.end(),
                       broker + ": 5 messages wait, as many as are kept: the oldest are dropped"),
            1);
  EXPECT_EQ(std::count(notices_.begin(), notices_.end(),
                       broker + ": 3 messages were dropped from the full queue"),
            1);
}

// What the broker never acknowledged is counted at the stop; a broker that
// cannot be reached gives no reason to wait.
TEST_F(PublisherTest, AStopSaysHowManyMessagesWereNotSent) {
  const int port = test_support::FreePort();
  auto publisher = Started(Options(port));
  for (const std::string& payload : Numbered(1, 3)) publisher->Publish(payload);
  ASSERT_TRUE(WaitForNotice(*publisher, "cannot be reached"));
  EXPECT_EQ(publisher->Stop(milliseconds(2000)), 3u);
  TakeNotices(*publisher);
  EXPECT_EQ(notices_.back(),
            "broker 127.0.0.1:" + std::to_string(port) + ": 3 messages could not be sent");
  EXPECT_EQ(publisher->Stop(milliseconds(2000)), 0u) << "a second stop does nothing";
}

// Refused credentials are said in plain words, once, while the publisher
// keeps trying; the right password gets in.
TEST_F(PublisherTest, RefusedCredentialsAreSaidAndTheRightOnesGetIn) {
  Broker broker(WithUser("bench1", "right"));
  ASSERT_TRUE(broker.Start()) << broker.Log();
  struct Case {
    std::optional<std::string> password;
    bool accepted;
  };
  for (const Case& c : {Case{"wrong", false}, Case{std::nullopt, false}, Case{"right", true}}) {
    auto options = Options(broker.Port());
    options.address.user = "bench1";
    if (c.password) {
      options.password = std::make_shared<const publish::Secret>(publish::Secret::From(*c.password));
    }
    auto publisher = Started(options);
    publisher->Publish("{\"n\": 1}");
    notices_.clear();
    if (c.accepted) {
      ASSERT_TRUE(WaitFor([&] { return publisher->State().waiting == 0; }));
      TakeNotices(*publisher);
      EXPECT_TRUE(notices_.empty());
      continue;
    }
    ASSERT_TRUE(WaitForNotice(*publisher, " refused the connection: "));
    EXPECT_EQ(notices_.front(), "broker 127.0.0.1:" + std::to_string(broker.Port()) +
                                    " refused the connection: not authorised (check the user "
                                    "name and password)");
    // Tried again and again, said once.
    const auto refusals = [&] {
      const std::string log = broker.Log();
      std::size_t count = 0;
      for (std::size_t at = log.find("not authorised"); at != std::string::npos;
           at = log.find("not authorised", at + 1)) {
        ++count;
      }
      return count;
    };
    const std::size_t before = refusals();
    ASSERT_TRUE(WaitFor([&] { return refusals() >= before + 3; })) << broker.Log();
    TakeNotices(*publisher);
    EXPECT_EQ(notices_.size(), 1u);
    EXPECT_EQ(publisher->Stop(milliseconds(0)), 1u);
  }
}

// mqtts:// to a broker that speaks plain MQTT: the handshake fails, which is
// said once in plain words, and the publisher keeps trying.
TEST_F(PublisherTest, ATlsFailureIsSaidOnceAndTriedAgain) {
  Broker broker;
  ASSERT_TRUE(broker.Start()) << broker.Log();
  auto publisher = Started(Options(broker.Port(), true));
  publisher->Publish("{\"n\": 1}");
  ASSERT_TRUE(WaitForNotice(*publisher, "TLS")) << (notices_.empty() ? "" : notices_.front());
  EXPECT_TRUE(notices_.front().starts_with("broker 127.0.0.1:" + std::to_string(broker.Port()) +
                                           ": the TLS connection failed"))
      << notices_.front();
  const auto connections = [&] {
    const std::string log = broker.Log();
    std::size_t count = 0;
    for (std::size_t at = log.find("New connection"); at != std::string::npos;
         at = log.find("New connection", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_TRUE(WaitFor([&] { return connections() >= 3; })) << broker.Log();
  TakeNotices(*publisher);
  EXPECT_EQ(notices_.size(), 1u) << notices_.back();
  EXPECT_FALSE(publisher->State().connected);
}

// A certificate authority of the test's own, in a folder of its own that
// stands in for the system's store, and broker certificates it signs.
class TestAuthority {
 public:
  TestAuthority() {
    char folder[] = "/tmp/tarvix-tls-XXXXXX";
    folder_ = ::mkdtemp(folder) != nullptr ? folder : "";
    std::filesystem::create_directory(Store());
    std::filesystem::create_directory(EmptyStore());
    made_ = !folder_.empty() &&
            Openssl({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                     "-nodes", "-keyout", folder_ + "/ca.key", "-out", Store() + "/ca.pem", "-days",
                     "2", "-subj", "/CN=Tarvix test authority"}) &&
            Openssl({"rehash", Store()});
  }
  ~TestAuthority() {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }
  bool Made() const { return made_; }
  std::string Store() const { return folder_ + "/store"; }
  std::string EmptyStore() const { return folder_ + "/empty"; }
  std::string Log() const {
    std::ifstream log(folder_ + "/openssl.log");
    return std::string(std::istreambuf_iterator<char>(log), {});
  }

  // A broker certificate for `altName` ("IP:127.0.0.1", "DNS:elsewhere.test").
  std::optional<test_support::TlsFiles> Certificate(const std::string& name,
                                                    const std::string& altName) {
    const std::string base = folder_ + "/" + name;
    std::ofstream(base + ".ext") << "subjectAltName=" << altName << "\n";
    if (!Openssl({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                  "-nodes", "-keyout", base + ".key", "-out", base + ".csr", "-subj",
                  "/CN=" + name}) ||
        !Openssl({"x509", "-req", "-in", base + ".csr", "-CA", Store() + "/ca.pem", "-CAkey",
                  folder_ + "/ca.key", "-CAcreateserial", "-out", base + ".pem", "-days", "2",
                  "-extfile", base + ".ext"})) {
      return std::nullopt;
    }
    return test_support::TlsFiles{base + ".pem", base + ".key"};
  }

 private:
  bool Openssl(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "openssl");
    return RunProgram(arguments, folder_ + "/openssl.log");
  }

  std::string folder_;
  bool made_ = false;
};

// mqtts:// trusts a broker only with a certificate from the store for the
// host it was asked for; otherwise nothing is sent, and the reason is said.
TEST_F(PublisherTest, TheBrokersCertificateMustComeFromTheStoreAndNameTheHost) {
  TestAuthority authority;
  ASSERT_TRUE(authority.Made()) << authority.Log();
  const auto forTheHost = authority.Certificate("broker", "IP:127.0.0.1");
  const auto forAnother = authority.Certificate("elsewhere", "DNS:elsewhere.test");
  ASSERT_TRUE(forTheHost && forAnother) << authority.Log();
  struct Case {
    test_support::TlsFiles certificate;
    std::string store;
    bool trusted;
    std::string words;  // why not
  };
  // An authority the store lacks and a certificate for another host are
  // told apart.
  for (const Case& c :
       {Case{*forTheHost, authority.Store(), true, ""},
        Case{*forTheHost, authority.EmptyStore(), false,
             "its certificate is not trusted (unable to get local issuer certificate)"},
        Case{*forAnother, authority.Store(), false, "its certificate is not for 127.0.0.1"}}) {
    Broker broker(WithTls(c.certificate));
    ASSERT_TRUE(broker.Start()) << broker.Log();
    Subscriber subscriber(broker.Port(), {kTopic});
    ASSERT_TRUE(subscriber.Subscribe());
    auto options = Options(broker.TlsPort(), true);
    options.caPath = c.store;
    auto publisher = Started(options);
    publisher->Publish("{\"n\": 1}");
    notices_.clear();
    if (c.trusted) {
      ASSERT_TRUE(subscriber.WaitForMessages(kTopic, 1)) << broker.Log();
      EXPECT_EQ(subscriber.Payloads(kTopic), std::vector<std::string>{"{\"n\": 1}"});
      TakeNotices(*publisher);
      EXPECT_TRUE(notices_.empty()) << notices_.front();
      continue;
    }
    ASSERT_TRUE(WaitForNotice(*publisher, "TLS")) << broker.Log();
    EXPECT_EQ(notices_.front(), "broker 127.0.0.1:" + std::to_string(broker.TlsPort()) +
                                    ": the TLS connection failed: " + c.words);
    EXPECT_EQ(publisher->Stop(std::chrono::milliseconds(0)), 1u);
    EXPECT_TRUE(subscriber.Payloads(kTopic).empty());
  }
}

// mqtts:// to a port nothing listens on: said at once, in the words of
// mqtt://, and tried again on the back-off until a broker is there.
TEST_F(PublisherTest, ARefusedTlsConnectionIsSaidAtOnceAndTriedAgain) {
  TestAuthority authority;
  ASSERT_TRUE(authority.Made()) << authority.Log();
  const auto certificate = authority.Certificate("broker", "IP:127.0.0.1");
  ASSERT_TRUE(certificate) << authority.Log();
  Broker broker(WithTls(*certificate));  // its ports chosen, not yet listening
  auto options = Options(broker.TlsPort(), true);
  options.caPath = authority.Store();
  auto publisher = Started(options);
  publisher->Publish("{\"n\": 1}");
  ASSERT_TRUE(WaitForNotice(*publisher, "cannot be reached"));
  EXPECT_EQ(notices_.front(), "broker 127.0.0.1:" + std::to_string(broker.TlsPort()) +
                                  " cannot be reached: Connection refused");

  ASSERT_TRUE(broker.Start()) << broker.Log();
  Subscriber subscriber(broker.Port(), {kTopic});
  ASSERT_TRUE(subscriber.Subscribe());
  ASSERT_TRUE(WaitFor([&] { return publisher->State().waiting == 0; })) << broker.Log();
  TakeNotices(*publisher);
  EXPECT_EQ(notices_.size(), 2u);
  EXPECT_EQ(notices_.back(), "broker 127.0.0.1:" + std::to_string(broker.TlsPort()) + " connected");
}

// A broker whose ACL denies the topic answers each publish with reason 135
// (MQTT 5): said once for the topic and once for the status topic, the
// messages kept in order, offered again on the back-off over the one
// connection; once the ACL grants the topic they all go, in order.
TEST_F(PublisherTest, ABrokerThatDeniesTheTopicIsSaidOnceAndNotHammered) {
  BrokerOptions denying = WithUser("bench1", "right");
  denying.acl = "user bench1\ntopic readwrite elsewhere/#\n";
  Broker broker(denying);
  ASSERT_TRUE(broker.Start()) << broker.Log();
  auto options = Options(broker.Port());
  options.address.user = "bench1";
  options.password = std::make_shared<const publish::Secret>(publish::Secret::From("right"));
  auto publisher = Started(options);
  for (const std::string& payload : Numbered(1, 3)) publisher->Publish(payload);

  const std::string broker127 = "broker 127.0.0.1:" + std::to_string(broker.Port());
  const std::string deniedRows = broker127 + " does not let bench1 publish on " + kTopic;
  ASSERT_TRUE(WaitFor([&] {
    TakeNotices(*publisher);
    return std::find(notices_.begin(), notices_.end(), deniedRows) != notices_.end();
  })) << broker.Log();
  // Offered again and again (the back-off is 50 ms to 200 ms here).
  const std::size_t denied = broker.LogCount("Denied PUBLISH");
  ASSERT_TRUE(WaitFor([&] { return broker.LogCount("Denied PUBLISH") >= denied + 4; }))
      << broker.Log();
  TakeNotices(*publisher);
  EXPECT_EQ(notices_, (std::vector<std::string>{
                          broker127 + " does not let bench1 publish on " + kStatus,
                          deniedRows,
                      }));
  EXPECT_EQ(broker.LogCount("New client connected"), 1u) << broker.Log();
  EXPECT_EQ(publisher->State().waiting, 3u);
  EXPECT_FALSE(publisher->State().connected);

  broker.ChangeAcl("user bench1\ntopic readwrite lab/#\n");
  ASSERT_TRUE(WaitFor([&] { return publisher->State().waiting == 0; })) << broker.Log();
  TakeNotices(*publisher);
  EXPECT_EQ(notices_.back(), broker127 + " takes the messages again");
  EXPECT_EQ(broker.LogCount("New client connected"), 1u);
}

}  // namespace
