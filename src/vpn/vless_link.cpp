#include "vpn/vless_link.hpp"

#include <array>

#include "json/json.hpp"

namespace qv {
namespace {

constexpr std::string_view kPrefix = "vless://";

// The characters with the Unicode White_Space property, as UTF-8.
constexpr std::array<std::string_view, 25> kWhiteSpace = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85",                                      // U+0085
    "\xC2\xA0",                                      // U+00A0
    "\xE1\x9A\x80",                                  // U+1680
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",  // U+2000..U+200A
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8",  // U+2028
    "\xE2\x80\xA9",  // U+2029
    "\xE2\x80\xAF",  // U+202F
    "\xE2\x81\x9F",  // U+205F
    "\xE3\x80\x80",  // U+3000
};

// Returns the byte length of the first table entry that s starts with, or 0 when none matches,
// which ends trim's loop.
std::size_t leading_space(std::string_view s) {
  for (auto ws : kWhiteSpace)
    if (s.starts_with(ws)) return ws.size();
  return 0;
}

std::size_t trailing_space(std::string_view s) {
  for (auto ws : kWhiteSpace)
    if (s.ends_with(ws)) return ws.size();
  return 0;
}

std::string_view trim(std::string_view s) {
  while (std::size_t n = leading_space(s)) s.remove_prefix(n);
  while (std::size_t n = trailing_space(s)) s.remove_suffix(n);
  return s;
}

// One or more ASCII digits after an optional "+", at most 65535; leading zeros allowed.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Only one leading '+' is dropped: "+443" gives 443, but "++443" fails on the second '+'. A bare
  // "+" is empty after removal and fails.
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    // Checking after every digit rejects the value before it can grow further. "65536" fails at
    // its last digit, while "0000080" gives 80.
    if (value > 65535) return std::nullopt;
  }
  return static_cast<std::uint16_t>(value);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Undecodable pieces count as the empty text.
std::string decoded_or_empty(std::string_view piece) {
  auto d = decode_query_value(piece);
  return d ? std::move(*d).str() : std::string();
}

// The query values the link record reads; every other key is ignored.
struct QueryFields {
  std::optional<std::string> flow, sni, fp, pbk, sid, spx, service_name, type;

  std::optional<std::string>* slot(std::string_view key) {
    if (key == "flow") return &flow;
    if (key == "sni") return &sni;
    if (key == "fp") return &fp;
    if (key == "pbk") return &pbk;
    if (key == "sid") return &sid;
    if (key == "spx") return &spx;
    if (key == "serviceName") return &service_name;
    if (key == "type") return &type;
    return nullptr;
  }
};

QueryFields read_query(std::string_view query) {
  QueryFields fields;
  while (!query.empty()) {
    const auto amp = query.find('&');
    std::string_view piece = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // Pieces from "&&" or a trailing '&' are skipped.
    if (piece.empty()) continue;
    const auto eq = piece.find('=');
    const std::string_view key = piece.substr(0, eq);
    // Only the first '=' splits, so "sid=a=b" gives "a=b". A piece without '=' sets its field to
    // empty text.
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    const auto decoded_key = decode_query_value(key);
    if (!decoded_key) continue;  // an undecodable key is the empty key, which no field reads
    if (auto* slot = fields.slot(decoded_key->view())) *slot = decoded_or_empty(value);  // later pair wins
  }
  return fields;
}

std::string value_or_empty(std::optional<std::string>& v) { return v ? std::move(*v) : std::string(); }

// An empty value counts as absent here, so "sni=" still falls back to the host; value_or_empty
// would keep it empty.
std::string value_or_default(std::optional<std::string>& v, std::string_view fallback) {
  if (v && !v->empty()) return std::move(*v);
  return std::string(fallback);
}

}  // namespace

std::optional<DecodedText> decode_query_value(std::string_view piece) {
  // A piece with neither '%' nor '+' comes back as a view into the caller's string, so the result
  // must not outlive it.
  if (piece.find_first_of("%+") == std::string_view::npos) return DecodedText(piece);
  std::string out;
  out.reserve(piece.size());
  for (std::size_t i = 0; i < piece.size(); ++i) {
    const char c = piece[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 2 < piece.size() && hex_value(piece[i + 1]) >= 0 &&
               hex_value(piece[i + 2]) >= 0) {
      // Two hex digits make one byte, for example "%2F" gives 2*16+15 = 47. A '%' followed by a
      // non-hex character, or too near the end as in a final "%4", is copied as is.
      out += static_cast<char>(hex_value(piece[i + 1]) * 16 + hex_value(piece[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  // Validity is checked only on the whole result, because one escape may hold just part of a
  // multibyte character.
  if (!is_valid_utf8(out)) return std::nullopt;
  return DecodedText(std::move(out));
}

Expected<VlessLink, std::string> parse_vless_link(std::string_view link) {
  const std::string_view trimmed = trim(link);
  if (!trimmed.starts_with(kPrefix)) return unexpected(std::string("not a vless:// link"));
  const std::string_view rest = trimmed.substr(kPrefix.size());

  const auto hash = rest.find('#');
  const std::string_view main = rest.substr(0, hash);
  const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : rest.substr(hash + 1);

  const auto at = main.find('@');
  if (at == std::string_view::npos) return unexpected(std::string("missing @ in vless link"));
  const std::string_view uuid = main.substr(0, at);
  const std::string_view remainder = main.substr(at + 1);

  const auto question = remainder.find('?');
  const std::string_view address = remainder.substr(0, question);
  const std::string_view query =
      question == std::string_view::npos ? std::string_view() : remainder.substr(question + 1);

  // The last ':' is used so that colons in the host stay there: "[::1]:443" gives host "[::1]" and
  // port 443. An empty host passes.
  const auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return unexpected(std::string("missing port in vless link"));
  const auto port = parse_port(address.substr(colon + 1));
  if (!port) return unexpected(std::string("invalid port in vless link"));

  VlessLink out;
  out.uuid = std::string(uuid);
  out.host = std::string(address.substr(0, colon));
  out.port = *port;
  out.name = decoded_or_empty(fragment);

  QueryFields q = read_query(query);
  out.flow = value_or_empty(q.flow);
  // The default for sni is the host as parsed, so out.host must be set before this line.
  out.sni = value_or_default(q.sni, out.host);
  out.fp = value_or_default(q.fp, "chrome");
  out.pbk = value_or_empty(q.pbk);
  out.sid = value_or_empty(q.sid);
  out.spx = value_or_empty(q.spx);
  out.service_name = value_or_empty(q.service_name);
  out.network = value_or_default(q.type, "tcp");
  return out;
}

}  // namespace qv
