// The --publish URL parser over arbitrary text: it always decides, an
// accepted URL written out again gives the same address, and a URL with a
// password is refused without a word of it repeated.

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "publish/BrokerUrl.h"

namespace {

constexpr std::string_view kPasswordRefusal =
    "it holds a password; give the password in TARVIX_MQTT_PASSWORD or a --mqtt-password-file "
    "instead";

std::string Written(const publish::BrokerAddress& address) {
  return std::string(address.tls ? "mqtts://" : "mqtt://") +
         (address.user.empty() ? "" : address.user + "@") + publish::BrokerName(address) + "/" +
         address.topic;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view url(reinterpret_cast<const char*>(data), size);
  const publish::BrokerUrl parsed = publish::ParseBrokerUrl(url);
  if (parsed.address.has_value() == !parsed.error.empty()) std::abort();
  if (parsed.address) {
    const publish::BrokerUrl again = publish::ParseBrokerUrl(Written(*parsed.address));
    if (!again.address || !(*again.address == *parsed.address)) std::abort();
    if (parsed.address->topic.empty() || parsed.address->host.empty()) std::abort();
    if (parsed.address->user.find(':') != std::string::npos) std::abort();
  }
  // A user part with a colon holds a password: refused with words of the
  // parser's own, none of the URL's.
  const std::size_t schemeEnd = url.find("://");
  std::string scheme(url.substr(0, schemeEnd));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (schemeEnd != std::string_view::npos && (scheme == "mqtt" || scheme == "mqtts")) {
    const std::string_view rest = url.substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    const std::size_t at = authority.rfind('@');
    if (slash != std::string_view::npos && at != std::string_view::npos &&
        authority.substr(0, at).find(':') != std::string_view::npos &&
        parsed.error != kPasswordRefusal) {
      std::abort();
    }
  }
  return 0;
}
