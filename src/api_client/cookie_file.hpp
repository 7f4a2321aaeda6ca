#pragma once
// The session file's plain text: the jar as JSON lines, one cookie object per line.
#include <string>
#include <string_view>

#include "api_client/cookie_store.hpp"
#include "util/expected.hpp"

namespace qv {

// Persistent cookies that expire after `now`, each line ending in a line feed.
std::string save_cookie_lines(const CookieStore& store, CookieTime now);

// Loads a whole text; the first line that is not a cookie object fails the load. Cookies
// expiring at or before `now` are left out.
Expected<CookieStore, std::string> load_cookie_lines(std::string_view text, CookieTime now);

}  // namespace qv
