#pragma once
// Where --publish sends its messages: mqtt://[USER@]HOST[:PORT]/TOPIC, or
// mqtts:// for TLS. The password never appears in the URL; it comes from the
// environment or a file.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace publish {

inline constexpr std::uint16_t kPlainPort = 1883;
inline constexpr std::uint16_t kTlsPort = 8883;

struct BrokerAddress {
  bool tls = false;
  std::string user;  // empty: connect without a user name
  std::string host;  // a name, an IPv4 address or an IPv6 address without brackets
  std::uint16_t port = kPlainPort;
  std::string topic;  // where the rows go; TOPIC/status carries online or offline

  bool operator==(const BrokerAddress&) const = default;
};

// Either the address, or what is wrong with the URL in a few words
// ("the port \"99999\" is not from 1 to 65535"), never repeating a password.
struct BrokerUrl {
  std::optional<BrokerAddress> address;
  std::string error;
};

BrokerUrl ParseBrokerUrl(std::string_view url);

// "host:port", "[::1]:1883": how messages name the broker.
std::string BrokerName(const BrokerAddress& address);

// The topic of the retained online/offline state.
std::string StatusTopic(const BrokerAddress& address);

}  // namespace publish
