/*
 * Turns Set-Cookie texts into ParsedCookie values and back, and reads and writes the two date
 * forms cookies use. parse_set_cookie splits off the name-value pair, then walks the attributes;
 * for Expires it calls parse_cookie_date. That function cuts the date into tokens and hands each
 * token to the first empty slot it fits: time, then day, then month, then year. format_set_cookie
 * and the UTC time pair are what cookie_file writes into the session file and reads back.
 */
#include "api_client/cookie_parse.hpp"

#include <array>
#include <cstdio>
#include <limits>

namespace qv {
namespace {

using namespace std::chrono;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
}

std::string_view trim_wsp(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Control characters other than HTAB make a header line ambiguous; such a cookie is not kept.
bool has_control(std::string_view s) {
  for (unsigned char c : s)
    if ((c < 0x20 && c != '\t') || c == 0x7f) return true;
  return false;
}

// Bytes outside these ranges join a token: digits, ':', letters, control bytes and bytes from 0x7f
// up. So "07:28:00" stays one token.
bool is_delimiter(unsigned char c) {
  return c == 0x09 || (c >= 0x20 && c <= 0x2f) || (c >= 0x3b && c <= 0x40) || (c >= 0x5b && c <= 0x60) ||
         (c >= 0x7b && c <= 0x7e);
}

// Reads 1..max digits at the front of s; the digit run must end the token or be followed by
// a non-digit. Returns the number of characters read.
std::size_t read_digits(std::string_view s, std::size_t min, std::size_t max, int& value) {
  // More than max digits gives 0 rather than a prefix, so "12345" is neither a day nor a year.
  // Fewer than min also gives 0, so "5" is never a year. The value is written even when 0 is
  // returned.
  std::size_t n = 0;
  value = 0;
  while (n < s.size() && is_digit(s[n])) {
    if (n == max) return 0;
    value = value * 10 + (s[n] - '0');
    ++n;
  }
  return n >= min ? n : 0;
}

// Each part has one or two digits, so "7:5:3" gives 7, 5 and 3. Text after the seconds digits is
// allowed: "07:28:00x" matches.
bool match_time(std::string_view token, int& h, int& m, int& s) {
  std::size_t n = read_digits(token, 1, 2, h);
  if (!n || n >= token.size() || token[n] != ':') return false;
  token.remove_prefix(n + 1);
  n = read_digits(token, 1, 2, m);
  if (!n || n >= token.size() || token[n] != ':') return false;
  token.remove_prefix(n + 1);
  return read_digits(token, 1, 2, s) != 0;
}

// Only the first three letters count, without regard to case, so "Oct", "october" and "Octx" all
// give 10.
bool match_month(std::string_view token, int& month) {
  static constexpr std::array<const char*, 12> names{"jan", "feb", "mar", "apr", "may", "jun",
                                                     "jul", "aug", "sep", "oct", "nov", "dec"};
  if (token.size() < 3) return false;
  for (int i = 0; i < 12; ++i) {
    if (iequals(token.substr(0, 3), names[static_cast<std::size_t>(i)])) {
      month = i + 1;
      return true;
    }
  }
  return false;
}

constexpr std::array<const char*, 7> kWeekdays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

CookieTime earliest_cookie_time() { return sys_days{year{1601} / January / 1}; }
CookieTime latest_cookie_time() { return sys_days{year{9999} / December / 31} + hours{23} + minutes{59} + seconds{59}; }

std::optional<CookieTime> parse_cookie_date(std::string_view text) {
  bool found_time = false, found_day = false, found_month = false, found_year = false;
  int hour = 0, minute = 0, second = 0, day = 0, month = 0, yr = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::size_t start = i;
    while (i < text.size() && !is_delimiter(static_cast<unsigned char>(text[i]))) ++i;
    std::string_view token = text.substr(start, i - start);
    // An empty token only happens when trailing delimiters reach the end of the text, so this ends
    // the loop.
    if (token.empty()) continue;
    int a, b, c;
    // The order of the tries decides which slot a token fills. In "Wed, 21 Oct 2026 07:28:00 GMT",
    // "21" fills the day and "2026" the year. In "2026 Oct 21", "2026" has too many digits for a
    // day, so it fills the year, and "21" then fills the day.
    if (!found_time && match_time(token, a, b, c)) {
      found_time = true;
      hour = a, minute = b, second = c;
    } else if (!found_day && read_digits(token, 1, 2, a)) {
      found_day = true;
      day = a;
    } else if (!found_month && match_month(token, a)) {
      found_month = true;
      month = a;
    } else if (!found_year && read_digits(token, 2, 4, a)) {
      found_year = true;
      yr = a;
    }
  }
  if (found_year && yr >= 70 && yr <= 99) yr += 1900;
  if (found_year && yr >= 0 && yr <= 69) yr += 2000;
  if (!found_time || !found_day || !found_month || !found_year) return std::nullopt;
  // A three-digit year such as "100" is not remapped and fails here. Years have at most four
  // digits, so a result stays between earliest_cookie_time and latest_cookie_time.
  if (day < 1 || day > 31 || yr < 1601 || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  const year_month_day date{year{yr}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  // Rejects days the month lacks, such as 31 Feb, which the range check above lets through.
  if (!date.ok()) return std::nullopt;
  return sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
}

std::string format_http_date(CookieTime time) {
  const sys_days days = floor<std::chrono::days>(time);
  const year_month_day date{days};
  const hh_mm_ss<seconds> clock{time - days};
  // c_encoding counts 0 for Sunday, which matches kWeekdays.
  const weekday wd{days};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s, %02u %s %04d %02d:%02d:%02d GMT", kWeekdays[wd.c_encoding()],
                static_cast<unsigned>(date.day()), kMonths[static_cast<unsigned>(date.month()) - 1],
                static_cast<int>(date.year()), static_cast<int>(clock.hours().count()),
                static_cast<int>(clock.minutes().count()), static_cast<int>(clock.seconds().count()));
  return buf;
}

std::string format_utc_time(CookieTime time) {
  const sys_days days = floor<std::chrono::days>(time);
  const year_month_day date{days};
  const hh_mm_ss<seconds> clock{time - days};
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return buf;
}

std::optional<CookieTime> parse_utc_time(std::string_view text) {
  // YYYY-MM-DDTHH:MM:SS[.fraction]Z
  auto number = [&](std::size_t pos, std::size_t len, int& out) {
    if (pos + len > text.size()) return false;
    out = 0;
    for (std::size_t i = pos; i < pos + len; ++i) {
      if (!is_digit(text[i])) return false;
      out = out * 10 + (text[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s;
  // number checks its own bounds, and the size check runs before any direct index, so text[4]
  // through text[19] are read only when at least 20 characters exist. A lower-case 't' is also
  // accepted.
  if (!number(0, 4, y) || text.size() < 20 || text[4] != '-' || !number(5, 2, mo) || text[7] != '-' ||
      !number(8, 2, d) || (text[10] != 'T' && text[10] != 't') || !number(11, 2, h) || text[13] != ':' ||
      !number(14, 2, mi) || text[16] != ':' || !number(17, 2, s))
    return std::nullopt;
  std::size_t pos = 19;
  // Any number of fraction digits is skipped, but a '.' must be followed by at least one digit.
  if (text[pos] == '.') {
    ++pos;
    const std::size_t digits_start = pos;
    while (pos < text.size() && is_digit(text[pos])) ++pos;
    if (pos == digits_start) return std::nullopt;
  }
  // Exactly one 'Z' or 'z' must end the text. "...00Z" has pos 19 and size 20; "...00.5Z" has pos
  // 21 and size 22.
  if (pos + 1 != text.size() || (text[pos] != 'Z' && text[pos] != 'z')) return std::nullopt;
  const year_month_day date{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (!date.ok() || h > 23 || mi > 59 || s > 59) return std::nullopt;
  return sys_days{date} + hours{h} + minutes{mi} + seconds{s};
}

std::optional<ParsedCookie> parse_set_cookie(std::string_view text) {
  // One control byte anywhere drops the whole text, attributes included.
  if (has_control(text)) return std::nullopt;
  const std::size_t semi = text.find(';');
  std::string_view pair = text.substr(0, semi);
  // rest keeps its leading ';', which the loop strips at the start of each attribute.
  std::string_view rest = semi == std::string_view::npos ? std::string_view{} : text.substr(semi);
  const std::size_t eq = pair.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  ParsedCookie out;
  out.name = std::string(trim_wsp(pair.substr(0, eq)));
  out.value = std::string(trim_wsp(pair.substr(eq + 1)));
  // "=v" and " =v" have an empty name after trimming and are dropped. Only spaces and tabs are
  // trimmed; quotes stay in the value.
  if (out.name.empty()) return std::nullopt;

  CookieAttributes& a = out.attributes;
  while (!rest.empty()) {
    rest.remove_prefix(1);  // the ';'
    const std::size_t next = rest.find(';');
    std::string_view av = rest.substr(0, next);
    // Attribute names match without regard to case, and unknown ones are skipped. A later valid
    // value overwrites an earlier one, while an invalid one leaves it in place.
    rest = next == std::string_view::npos ? std::string_view{} : rest.substr(next);
    const std::size_t av_eq = av.find('=');
    const std::string_view name = trim_wsp(av.substr(0, av_eq));
    const std::string_view value = av_eq == std::string_view::npos ? std::string_view{} : trim_wsp(av.substr(av_eq + 1));
    if (iequals(name, "Expires")) {
      if (auto t = parse_cookie_date(value)) a.expires = *t;
    } else if (iequals(name, "Max-Age")) {
      // "-3" gives -3, and "12" gives 12. "+5", "abc", "-" and "12a" leave any earlier Max-Age
      // unchanged.
      if (value.empty() || !(is_digit(value[0]) || value[0] == '-')) continue;
      const bool negative = value[0] == '-';
      std::string_view digits = negative ? value.substr(1) : value;
      if (digits.empty()) continue;
      bool all_digits = true;
      std::int64_t delta = 0;
      for (char c : digits) {
        if (!is_digit(c)) {
          all_digits = false;
          break;
        }
        // Saturate: such an age lies past any date a cookie can hold anyway.
        constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
        // Stops at INT64_MAX instead of overflowing. Store turns any age past the latest cookie
        // time into that time.
        delta = delta > (kMax - (c - '0')) / 10 ? kMax : delta * 10 + (c - '0');
      }
      if (!all_digits) continue;
      a.max_age = negative ? -delta : delta;
    } else if (iequals(name, "Domain")) {
      if (value.empty()) continue;
      a.domain = std::string(value);
    } else if (iequals(name, "Path")) {
      // Kept as given, even when empty or not starting with '/'; CookieStore::store decides
      // whether to use it.
      a.path = std::string(value);
    } else if (iequals(name, "Secure")) {
      a.secure = true;
    } else if (iequals(name, "HttpOnly")) {
      a.http_only = true;
    } else if (iequals(name, "SameSite")) {
      if (iequals(value, "Strict")) a.same_site = SameSite::Strict;
      else if (iequals(value, "Lax")) a.same_site = SameSite::Lax;
      else if (iequals(value, "None")) a.same_site = SameSite::None;
    } else if (iequals(name, "Partitioned")) {
      a.partitioned = true;
    }
  }
  return out;
}

std::string format_set_cookie(const ParsedCookie& cookie) {
  const CookieAttributes& a = cookie.attributes;
  // cookie_file stores this text as raw_cookie and parses it back with parse_set_cookie, so every
  // kept attribute must be written in a form that function reads.
  std::string out = cookie.name + "=" + cookie.value;
  if (a.http_only) out += "; HttpOnly";
  if (a.same_site) {
    out += "; SameSite=";
    out += *a.same_site == SameSite::Strict ? "Strict" : *a.same_site == SameSite::Lax ? "Lax" : "None";
  }
  if (a.partitioned) out += "; Partitioned";
  if (a.secure) out += "; Secure";
  if (a.path) out += "; Path=" + *a.path;
  if (a.domain) out += "; Domain=" + *a.domain;
  if (a.max_age) out += "; Max-Age=" + std::to_string(*a.max_age);
  if (a.expires) out += "; Expires=" + format_http_date(*a.expires);
  return out;
}

}  // namespace qv
