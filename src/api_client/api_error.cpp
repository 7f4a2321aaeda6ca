/*
 * Turns a service answer into a JSON value or an ApiError, and turns an ApiError into the JSON
 * value the page receives.
 */
#include "api_client/api_error.hpp"

namespace qv {

Json serialize_api_error(ApiError error) {
  switch (error.kind) {
    case ApiError::Kind::Network: return Json{{"Network", std::move(error.text)}};
    case ApiError::Kind::Api: return Json{{"Api", std::move(error.text)}};
    case ApiError::Kind::Decode: return Json{{"Decode", std::move(error.text)}};
    case ApiError::Kind::Unauthorized: break;
  }
  // Unauthorized carries no text, so it becomes a bare string rather than an object.
  return Json("Unauthorized");
}

Json to_invoke_error(ApiError error) { return serialize_api_error(std::move(error)); }

// The body is parsed before the status is checked, so status 401 with body "{" gives Decode, not
// Unauthorized.
ApiResult<Json> handle_response(unsigned status, std::optional<std::string_view> body) {
  const std::string_view bytes = body.value_or(std::string_view{});
  Json value = Json::object();
  if (!bytes.empty()) {
    auto read = parse_json(bytes);
    if (read) {
      value = std::move(read).value();
    } else if (!read.error().too_many_values) {
      return unexpected(ApiError::decode(std::move(read).error().text));
    }
    // A document past the values' bound is a body that cannot be read: it counts as empty.
  }
  if (status == 401) return unexpected(ApiError::unauthorized());
  if (status >= 200 && status <= 299) return value;
  // A failed status with a string detail gives Api with that text; {"detail":["x"]} falls through
  // to "Request failed".
  if (const Json* detail = find_member(value, "detail"); detail != nullptr && detail->is_string()) {
    return unexpected(ApiError::api(detail->get<std::string>()));
  }
  return unexpected(ApiError::api("Request failed"));
}

ApiError http_error_text(std::string description) { return ApiError::network(std::move(description)); }

}  // namespace qv
