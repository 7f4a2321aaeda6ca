#pragma once
// Set-Cookie texts and cookie dates (RFC 6265 sections 5.1.1 and 5.2).
#include <optional>
#include <string>
#include <string_view>

#include "api_client/cookie.hpp"

namespace qv {

// nullopt when the text is to be ignored: no "=" in the name-value pair, an empty name,
// or a control character anywhere in it.
std::optional<ParsedCookie> parse_set_cookie(std::string_view text);

// The cookie-date algorithm: nullopt when the date is to be ignored.
std::optional<CookieTime> parse_cookie_date(std::string_view text);

// "Wed, 21 Oct 2026 07:28:00 GMT"
std::string format_http_date(CookieTime time);
// "2026-10-21T07:28:00Z"
std::string format_utc_time(CookieTime time);
// Reads format_utc_time's form (fractions of a second are dropped).
std::optional<CookieTime> parse_utc_time(std::string_view text);

// The cookie in Set-Cookie form: name=value, then its attributes in a fixed order.
std::string format_set_cookie(const ParsedCookie& cookie);

// Bounds of what a cookie time may hold.
CookieTime earliest_cookie_time();
CookieTime latest_cookie_time();

}  // namespace qv
