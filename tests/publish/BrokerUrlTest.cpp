#include "publish/BrokerUrl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using publish::BrokerAddress;

TEST(BrokerUrl, TakesSchemeUserHostPortAndTopic) {
  const std::vector<std::pair<std::string, BrokerAddress>> cases = {
      {"mqtt://127.0.0.1/lab/bench1", {false, "", "127.0.0.1", 1883, "lab/bench1"}},
      {"mqtts://broker.lab.example/rail", {true, "", "broker.lab.example", 8883, "rail"}},
      {"mqtt://bench1@broker:1884/lab/rail", {false, "bench1", "broker", 1884, "lab/rail"}},
      {"MQTTS://me@example.org@broker:8884/a", {true, "me@example.org", "broker", 8884, "a"}},
      {"mqtt://[::1]:1890/t", {false, "", "::1", 1890, "t"}},
      {"mqtt://[fe80::1]/t", {false, "", "fe80::1", 1883, "t"}},
      {"mqtt://h/a b/ü/", {false, "", "h", 1883, "a b/ü/"}},
      {"mqtt://h:65535//leading", {false, "", "h", 65535, "/leading"}},
      {"mqtt://" + std::string(253, 'h') + "/t", {false, "", std::string(253, 'h'), 1883, "t"}},
  };
  for (const auto& [url, expected] : cases) {
    const publish::BrokerUrl parsed = publish::ParseBrokerUrl(url);
    ASSERT_TRUE(parsed.address.has_value()) << url << ": " << parsed.error;
    EXPECT_EQ(*parsed.address, expected) << url;
    EXPECT_TRUE(parsed.error.empty()) << url;
  }
}

TEST(BrokerUrl, ABadUrlIsRefusedWithWhatIsWrong) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "it must begin with mqtt:// or mqtts://"},
      {"http://h/t", "it must begin with mqtt:// or mqtts://"},
      {"mqtt:/h/t", "it must begin with mqtt:// or mqtts://"},
      {"mqtt://h", "it names no topic: end it with /TOPIC"},
      {"mqtt://h/", "the topic after the host is empty"},
      {"mqtt:///t", "it names no host"},
      {"mqtt://@h/t", "the user name before @ is empty"},
      {"mqtt://a\tb@h/t", "the user name is not UTF-8 text without control characters"},
      {"mqtt://h:/t", "the port \"\" is not a number from 1 to 65535"},
      {"mqtt://h:0/t", "the port \"0\" is not a number from 1 to 65535"},
      {"mqtt://h:65536/t", "the port \"65536\" is not a number from 1 to 65535"},
      {"mqtt://h:18a/t", "the port \"18a\" is not a number from 1 to 65535"},
      {"mqtt://h:+1/t", "the port \"+1\" is not a number from 1 to 65535"},
      {"mqtt://::1/t", "an IPv6 address must stand in brackets, as in mqtt://[::1]/TOPIC"},
      {"mqtt://[::1/t", "the [ before the host has no ]"},
      {"mqtt://[host]/t", "the host in brackets is no IPv6 address"},
      {"mqtt://[::1]x/t", "only :PORT may follow the host's ]"},
      {"mqtt://bad host/t",
       "the host \"bad host\" may hold only letters, digits, dots, hyphens and underscores"},
      {"mqtt://h/lab/+/rail",
       "the topic \"lab/+/rail\" holds a wildcard (+ or #), which only "
       "subscriptions may use"},
      {"mqtt://h/lab/#",
       "the topic \"lab/#\" holds a wildcard (+ or #), which only "
       "subscriptions may use"},
      {"mqtt://h/$SYS/x", "topics beginning with $ belong to the broker itself"},
      {"mqtt://h/a\x01z", "the topic is not UTF-8 text without control characters, as MQTT needs"},
      {"mqtt://h/a\xff", "the topic is not UTF-8 text without control characters, as MQTT needs"},
      {"mqtt://h/a\xef", "the topic is not UTF-8 text without control characters, as MQTT needs"},
      {"mqtt://h/a\xf0\x9f",
       "the topic is not UTF-8 text without control characters, as MQTT needs"},
      {"mqtt://h/" + std::string(65529, 't'), "the topic is longer than MQTT allows"},
      // Longer than DNS allows, or too long to repeat whole.
      {"mqtt://" + std::string(254, 'h') + "/t",
       "the host is longer than the 253 characters a host name may have"},
      {"mqtt://" + std::string(131000, 'h') + ":1/t",
       "the host is longer than the 253 characters a host name may have"},
      {"mqtt://" + std::string(45, 'h') + "!/t",
       "the host \"" + std::string(40, 'h') +
           "…\" may hold only letters, digits, dots, hyphens and underscores"},
      {"mqtt://h:" + std::string(100000, '9') + "/t",
       "the port \"" + std::string(40, '9') + "…\" is not a number from 1 to 65535"},
      {"mqtt://h/" + std::string(39, 'a') + "\u00e9#",
       "the topic \"" + std::string(39, 'a') +
           "…\" holds a wildcard (+ or #), which only subscriptions may use"},
  };
  for (const auto& [url, error] : cases) {
    const publish::BrokerUrl parsed = publish::ParseBrokerUrl(url);
    EXPECT_FALSE(parsed.address.has_value()) << url;
    EXPECT_EQ(parsed.error, error) << url.substr(0, 40);
  }
}

// A password in the URL would stand on the command line, for every user of
// the machine to see in the process list: refused, and never repeated.
TEST(BrokerUrl, APasswordInTheUrlIsRefusedWithoutRepeatingIt) {
  const publish::BrokerUrl parsed = publish::ParseBrokerUrl("mqtt://bench:s3cret@broker/t");
  EXPECT_FALSE(parsed.address.has_value());
  EXPECT_EQ(parsed.error,
            "it holds a password; give the password in TARVIX_MQTT_PASSWORD or a "
            "--mqtt-password-file instead");
  EXPECT_EQ(parsed.error.find("s3cret"), std::string::npos);
}

TEST(BrokerUrl, NamesTheBrokerAndTheStatusTopic) {
  EXPECT_EQ(publish::BrokerName({false, "u", "127.0.0.1", 1884, "t"}), "127.0.0.1:1884");
  EXPECT_EQ(publish::BrokerName({true, "", "::1", 8883, "t"}), "[::1]:8883");
  EXPECT_EQ(publish::StatusTopic({false, "", "h", 1883, "lab/rail"}), "lab/rail/status");
}

}  // namespace
