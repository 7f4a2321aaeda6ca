#include "platform/url_opener.hpp"

#include <array>
#include <cctype>

namespace qv {

std::optional<std::string> url_opener_refusal(std::string_view url) {
  static constexpr std::array<std::string_view, 4> kSchemes = {"http:", "https:", "mailto:", "tel:"};
  // No whitespace, control character or quote: none belongs in an address, and a quote
  // could reach the command line of the program that opens it.
  for (const char c : url) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7F || c == '"')
      return std::string("the address holds a space, a control character or a quote");
  }
  for (const std::string_view scheme : kSchemes) {
    if (url.size() <= scheme.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < scheme.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(url[i])) == scheme[i];
    if (same) return std::nullopt;
  }
  return std::string("only http, https, mailto and tel addresses are opened");
}

}  // namespace qv
