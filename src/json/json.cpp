#include "json/json.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "json/dom_builder.hpp"

namespace qv {
namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 with `consumed` set to the
// length of the maximal invalid subpart to replace.
std::size_t utf8_sequence(std::string_view s, std::size_t i, std::size_t& consumed) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80) return 1;
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    consumed = 1;
    return 0;
  }
  for (std::size_t k = 1; k < len; ++k) {
    if (i + k >= s.size()) {
      consumed = k;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[i + k]);
    const unsigned char l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
    if (c < l || c > h) {
      consumed = k;
      return 0;
    }
  }
  return len;
}

// Where the nesting first goes past kMaxJsonDepth (1-based line and column). Called only
// when the parser stopped there, so the text before it is well-formed and the scan tells
// strings from structure as the parser did.
std::pair<std::size_t, std::size_t> depth_error_position(std::string_view text) {
  std::size_t line = 1, column = 0;
  int depth = 0;
  bool in_string = false, escaped = false;
  for (char c : text) {
    if (c == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxJsonDepth) break;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {line, column};
}

// Line and column of the byte before `offset`, as nlohmann counts them.
std::pair<std::size_t, std::size_t> offset_position(std::string_view text, std::size_t offset) {
  const auto before = text.substr(0, std::min(offset, text.size()));
  const auto last_newline = before.rfind('\n');
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  const std::size_t column = last_newline == std::string_view::npos ? before.size() : before.size() - last_newline - 1;
  return {line, column};
}

std::string at_position(std::string message, std::pair<std::size_t, std::size_t> position) {
  return message + " at line " + std::to_string(position.first) + " column " + std::to_string(position.second);
}

// nlohmann's what(): "[json.exception.parse_error.101] parse error at line 1, column 2: msg".
std::string reader_message(const std::string& what) {
  const std::string marker = "parse error at line ";
  const auto at = what.find(marker);
  const auto colon = what.find(": ", at == std::string::npos ? 0 : at);
  if (at == std::string::npos || colon == std::string::npos) return what;
  std::string position = what.substr(at + marker.size(), colon - at - marker.size());  // "1, column 2"
  const auto comma = position.find(", column ");
  if (comma == std::string::npos) return what.substr(colon + 2);
  return what.substr(colon + 2) + " at line " + position.substr(0, comma) + " column " +
         position.substr(comma + 9);
}

Expected<Json, JsonError> parse_text(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    // nlohmann would skip a byte-order mark; the service's JSON must not start with one.
    return unexpected(JsonError{"expected value at line 1 column 1"});
  }
  detail::DomBuilder builder;
  if (Json::sax_parse(text.data(), text.data() + text.size(), &builder)) {
    // nlohmann's lexer takes a NUL byte for the end of the text. A NUL inside a value is a
    // syntax error of its own, so one found after a read value stands right after it.
    if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
      return unexpected(
          JsonError{at_position("unexpected NUL byte; expected end of input", offset_position(text, nul + 1))});
    }
    return std::move(builder).take();
  }
  switch (builder.failure()) {
    case detail::DomBuilder::Failure::TooDeep:
      return unexpected(JsonError{at_position("recursion limit exceeded", depth_error_position(text))});
    case detail::DomBuilder::Failure::TooManyValues:
      return unexpected(JsonError{"more than " + std::to_string(kMaxJsonValues) + " values", true});
    case detail::DomBuilder::Failure::NumberOutOfRange:
      return unexpected(JsonError{at_position("number out of range", offset_position(text, builder.offset()))});
    case detail::DomBuilder::Failure::Syntax:
    case detail::DomBuilder::Failure::None:
      break;
  }
  return unexpected(JsonError{reader_message(builder.what())});
}

// The repaired copy of s when it holds an invalid sequence; nothing when it is valid.
std::optional<std::string> repaired_utf8(std::string_view s) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // bytes of s already in *out
  for (std::size_t i = 0; i < s.size();) {
    std::size_t consumed = 0;
    const auto len = utf8_sequence(s, i, consumed);
    if (len != 0) {
      i += len;
      continue;
    }
    if (!out) {
      out.emplace();
      out->reserve(s.size() + 2);
    }
    out->append(s.substr(copied, i - copied));
    *out += "\xEF\xBF\xBD";
    i += consumed;
    copied = i;
  }
  if (out) out->append(s.substr(copied));
  return out;
}

}  // namespace

bool is_valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t consumed = 0;
    const auto len = utf8_sequence(s, i, consumed);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string lossy_utf8(std::string_view s) {
  auto repaired = repaired_utf8(s);
  return repaired ? std::move(*repaired) : std::string(s);
}

Expected<Json, JsonError> parse_json(std::string_view bytes) {
  // nlohmann's lexer refuses every invalid UTF-8 sequence, so a text that reads was valid
  // and needs no check of its own. Only a failed read may have met one that repair mends;
  // then the repaired text is read instead, as if it had been repaired first.
  auto value = parse_text(bytes);
  if (value || value.error().too_many_values) return value;
  if (auto repaired = repaired_utf8(bytes)) return parse_text(*repaired);
  return value;
}

Expected<Json, std::string> read_json(std::string_view bytes) {
  auto value = parse_json(bytes);
  if (!value) return unexpected(std::move(value).error().text);
  return std::move(value).value();
}

std::string write_json(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string write_json_pretty(const Json& value) {
  return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

void append_json_string(std::string& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out.reserve(out.size() + s.size() + 2);
  out += '"';
  std::size_t run = 0;  // start of the pending run of bytes that need no escape
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(s.substr(run, i - run));
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\f': out += "\\f"; break;
      case '\r': out += "\\r"; break;
      default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
  }
  out.append(s.substr(run));
  out += '"';
}

void append_json_double(std::string& out, double d) {
  if (!std::isfinite(d)) {
    out += "null";
    return;
  }
  // The shortest digits that read back to d, laid out in fixed notation for moderate
  // exponents (with ".0" after whole numbers) and as d.ddde+XX beyond.
  char sci[32];
  const char* const sci_end = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific).ptr;
  const char* p = sci;
  if (*p == '-') {
    out += '-';
    ++p;
  }
  char digits[24];
  int k = 0;  // number of significant digits
  for (; p != sci_end && *p != 'e'; ++p) {
    if (*p != '.') digits[k++] = *p;
  }
  int exponent = 0;  // of the first digit
  std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), sci_end, exponent);
  const int n = exponent + 1;  // position of the decimal point after the first digit
  constexpr int kMinExp = -4, kMaxExp = 15;
  if (k <= n && n <= kMaxExp) {
    out.append(digits, static_cast<std::size_t>(k));
    out.append(static_cast<std::size_t>(n - k), '0');
    out += ".0";
  } else if (0 < n && n <= kMaxExp) {
    out.append(digits, static_cast<std::size_t>(n));
    out += '.';
    out.append(digits + n, static_cast<std::size_t>(k - n));
  } else if (kMinExp < n && n <= 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-n), '0');
    out.append(digits, static_cast<std::size_t>(k));
  } else {
    out += digits[0];
    if (k > 1) {
      out += '.';
      out.append(digits + 1, static_cast<std::size_t>(k - 1));
    }
    const int e = n - 1;
    out += e < 0 ? "e-" : "e+";
    const int magnitude = e < 0 ? -e : e;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
  }
}

}  // namespace qv
