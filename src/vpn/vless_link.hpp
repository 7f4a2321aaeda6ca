#pragma once
// The server share link "vless://uuid@host:port?key=value&...#name" taken apart.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "util/expected.hpp"

namespace qv {

struct VlessLink {
  std::string uuid;
  std::string host;
  std::string flow;
  std::string sni;
  std::string fp;
  std::string pbk;
  std::string sid;
  std::string spx;
  std::string service_name;
  std::string network;
  std::string name;
  std::uint16_t port = 0;
  friend bool operator==(const VlessLink&, const VlessLink&) = default;
};

// Fails with exactly one of "not a vless:// link", "missing @ in vless link",
// "missing port in vless link" or "invalid port in vless link"; never on the query or
// the fragment.
Expected<VlessLink, std::string> parse_vless_link(std::string_view link);

// A decoded piece: the input itself when it needed no decoding, else a new string.
class DecodedText {
 public:
  explicit DecodedText(std::string_view borrowed) : text_(borrowed) {}
  explicit DecodedText(std::string owned) : text_(std::move(owned)) {}

  std::string_view view() const {
    return std::visit([](const auto& t) { return std::string_view(t); }, text_);
  }
  bool borrowed() const { return std::holds_alternative<std::string_view>(text_); }
  std::string str() && {
    if (auto* owned = std::get_if<std::string>(&text_)) return std::move(*owned);
    return std::string(std::get<std::string_view>(text_));
  }

 private:
  std::variant<std::string_view, std::string> text_;
};

// Decodes a query key, a query value or the fragment: "+" is a space, "%" with two hex
// digits one byte, any other "%" itself. Returns the input unchanged (no copy) when it
// holds neither "%" nor "+"; nullopt when the decoded bytes are not valid UTF-8.
std::optional<DecodedText> decode_query_value(std::string_view piece);

}  // namespace qv
