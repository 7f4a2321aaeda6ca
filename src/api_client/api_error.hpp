#pragma once
// The one error type of every command, and the shared handling of the service's answers.
#include <optional>
#include <string>
#include <string_view>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv {

struct ApiError {
  enum class Kind { Network, Api, Unauthorized, Decode };
  Kind kind;
  std::string text;  // empty for Unauthorized

  static ApiError network(std::string t) { return {Kind::Network, std::move(t)}; }
  static ApiError api(std::string t) { return {Kind::Api, std::move(t)}; }
  static ApiError unauthorized() { return {Kind::Unauthorized, {}}; }
  static ApiError decode(std::string t) { return {Kind::Decode, std::move(t)}; }

  friend bool operator==(const ApiError&, const ApiError&) = default;
};

template <class T>
using ApiResult = Expected<T, ApiError>;

// {"Network":"…"}, {"Api":"…"}, {"Decode":"…"} or the string "Unauthorized".
Json serialize_api_error(ApiError error);
// The error value the page receives for a failed command.
Json to_invoke_error(ApiError error);

// Turns an answer into a JSON value or an error. `body` is nullopt when the body could not
// be read (it then counts as empty). Never gives Network.
ApiResult<Json> handle_response(unsigned status, std::optional<std::string_view> body);

// A request that got no complete answer: Network with the HTTP client's description.
ApiError http_error_text(std::string description);

}  // namespace qv
