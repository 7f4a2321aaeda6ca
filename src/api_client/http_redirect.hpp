#pragma once
// Redirects, followed like a browser follows them: up to ten, 301/302 turn a POST into a
// GET, 303 turns anything but HEAD into a GET, 307/308 keep method and body.
#include <optional>
#include <string>

#include "api_client/http_message.hpp"
#include "api_client/http_target.hpp"
#include "util/expected.hpp"

namespace qv {

inline constexpr int kMaxRedirects = 10;

Expected<HttpHop, std::string> first_hop(HttpRequest request);

// Turns `hop` into the next one when `response` redirects. False when the response is the
// final answer; true with `failure` set when the chain must end in an error.
bool follow_redirect(HttpHop& hop, const HttpResponse& response, int redirects_so_far,
                     std::optional<std::string>& failure);

}  // namespace qv
