#include "publish/BrokerUrl.h"

#include <mosquitto.h>

#include <algorithm>
#include <cctype>

namespace publish {

namespace {

// MQTT strings carry a 16-bit length; the status topic adds "/status".
constexpr std::size_t kLongestTopic = 65535 - 7;
// The longest name DNS allows, without its final dot.
constexpr std::size_t kLongestHost = 253;
// The most of a part of the URL an error repeats.
constexpr std::size_t kLongestQuote = 40;

BrokerUrl Refused(std::string error) {
  return {std::nullopt, std::move(error)};
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

// MQTT's rules for strings (UTF-8, no control characters), by libmosquitto.
// It reads on past `len` into a multi-byte sequence cut off there, so it is
// given a copy that ends in a NUL, which stops it.
bool MqttText(std::string_view text) {
  const std::string terminated(text);
  return mosquitto_validate_utf8(terminated.c_str(), static_cast<int>(terminated.size())) ==
         MOSQ_ERR_SUCCESS;
}

// `text` in quotes for an error, cut short with "…" when it is long.
std::string Quoted(std::string_view text) {
  std::size_t cut = text.size();
  if (cut > kLongestQuote) {
    cut = kLongestQuote;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string quoted(1, '"');
  quoted.append(text.substr(0, cut));
  if (cut < text.size()) quoted.append("…");
  quoted.push_back('"');
  return quoted;
}

bool HostNameCharacter(unsigned char c) {
  return std::isalnum(c) || c == '.' || c == '-' || c == '_';
}

bool Ipv6Character(unsigned char c) {
  return std::isxdigit(c) || c == ':' || c == '.';
}

// The port's digits, 1 to 65535.
std::optional<std::uint16_t> PortNumber(std::string_view digits) {
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

BrokerUrl ParseBrokerUrl(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  const std::string scheme = Lower(url.substr(0, schemeEnd));
  if (schemeEnd == std::string_view::npos || (scheme != "mqtt" && scheme != "mqtts")) {
    return Refused("it must begin with mqtt:// or mqtts://");
  }
  BrokerAddress address;
  address.tls = scheme == "mqtts";
  address.port = address.tls ? kTlsPort : kPlainPort;

  std::string_view rest = url.substr(schemeEnd + 3);
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return Refused("it names no topic: end it with /TOPIC");
  std::string_view authority = rest.substr(0, slash);
  const std::string_view topic = rest.substr(slash + 1);

  // The user is what stands before the last @, so that a user name may hold one.
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view user = authority.substr(0, at);
    if (user.find(':') != std::string_view::npos) {
      return Refused(
          "it holds a password; give the password in TARVIX_MQTT_PASSWORD or a "
          "--mqtt-password-file instead");
    }
    if (user.empty()) return Refused("the user name before @ is empty");
    if (!MqttText(user)) {
      return Refused("the user name is not UTF-8 text without control characters");
    }
    address.user = std::string(user);
    authority = authority.substr(at + 1);
  }

  std::string_view host = authority;
  std::string_view port;
  bool portGiven = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return Refused("the [ before the host has no ]");
    host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Refused("only :PORT may follow the host's ]");
      port = after.substr(1);
      portGiven = true;
    }
    if (host.empty() || !std::all_of(host.begin(), host.end(), Ipv6Character) ||
        host.find(':') == std::string_view::npos) {
      return Refused("the host in brackets is no IPv6 address");
    }
  } else {
    const std::size_t colon = authority.find(':');
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
      portGiven = true;
      if (port.find(':') != std::string_view::npos) {
        return Refused("an IPv6 address must stand in brackets, as in mqtt://[::1]/TOPIC");
      }
    }
    if (host.empty()) return Refused("it names no host");
    if (host.size() > kLongestHost) {
      return Refused("the host is longer than the 253 characters a host name may have");
    }
    if (!std::all_of(host.begin(), host.end(), HostNameCharacter)) {
      return Refused("the host " + Quoted(host) +
                     " may hold only letters, digits, dots, hyphens and underscores");
    }
  }
  address.host = std::string(host);
  if (portGiven) {
    const auto number = PortNumber(port);
    if (!number) {
      return Refused("the port " + Quoted(port) + " is not a number from 1 to 65535");
    }
    address.port = *number;
  }

  if (topic.empty()) return Refused("the topic after the host is empty");
  if (topic.find_first_of("+#") != std::string_view::npos) {
    return Refused("the topic " + Quoted(topic) +
                   " holds a wildcard (+ or #), which only subscriptions may use");
  }
  if (topic.front() == '$') {
    return Refused("topics beginning with $ belong to the broker itself");
  }
  if (topic.size() > kLongestTopic) return Refused("the topic is longer than MQTT allows");
  if (!MqttText(topic)) {
    return Refused("the topic is not UTF-8 text without control characters, as MQTT needs");
  }
  address.topic = std::string(topic);
  return {address, {}};
}

std::string BrokerName(const BrokerAddress& address) {
  const bool ipv6 = address.host.find(':') != std::string::npos;
  const std::string host = ipv6 ? "[" + address.host + "]" : address.host;
  return host + ":" + std::to_string(address.port);
}

std::string StatusTopic(const BrokerAddress& address) {
  return address.topic + "/status";
}

}  // namespace publish
