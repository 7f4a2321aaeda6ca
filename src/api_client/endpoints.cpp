/*
 * Builds the account service's requests and turns their answers into results. Each public call
 * builds an HttpRequest with make_request (the base URL plus a path, and a JSON body only when one
 * is given), then awaits send, which runs it on api.http and hands the status and body to
 * handle_response. fetch_record adds one step for the calls that need a typed record: the JSON
 * value goes to a reader, and a reader's failure becomes a Decode error.
 */
#include "api_client/endpoints.hpp"

#include "api_client/http_client.hpp"

namespace qv {
namespace {

HttpRequest make_request(const ApiClient& api, const char* method, std::string_view path,
                         std::optional<Json> body = std::nullopt) {
  // Only a request given a body gets a content-type header; the others keep HttpRequest's default
  // body.
  HttpRequest request;
  request.method = method;
  request.url = api.base_url;
  // The path is appended exactly as given, so any caller text in it must already be encoded (see
  // encode_segment).
  request.url += path;
  if (body) {
    request.headers.emplace_back("content-type", "application/json");
    request.body = write_json(*body);
  }
  return request;
}

// Sends one request and passes the answer through handle_response. (Callers build the
// request in a named local: GCC 12 mishandles class temporaries inside co_await.)
Task<ApiResult<Json>> send(const ApiClient& api, HttpRequest request,
                           std::optional<std::chrono::milliseconds> time_limit = std::nullopt) {
  auto answer = co_await api.http->request(std::move(request), time_limit);
  // A transport failure, such as a refused connection or no answer within the time limit, never
  // reaches handle_response; http_error_text turns its text into the error.
  if (!answer) co_return unexpected(http_error_text(std::move(answer).error()));
  const std::optional<std::string>& body = answer->body;
  // The body is passed as a view into answer, which lives until this co_return; it is nullopt when
  // the body could not be read, and handle_response then has only the status.
  co_return handle_response(answer->status, body ? std::optional<std::string_view>(*body) : std::nullopt);
}

// One path segment: every byte outside the unreserved characters is percent-encoded.
std::string encode_segment(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  // Bytes are read as unsigned so that every byte value indexes kHex within range: a space (0x20)
  // gives c >> 4 = 2 and c & 0x0f = 0, so "%20"; a slash gives "%2F".
  for (unsigned char c : text) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0f];
    }
  }
  return out;
}

// Request bodies are JSON values, so their keys go out in byte order.
Json text_object(std::initializer_list<std::pair<const char*, std::string>> members) {
  Json body = Json::object();
  for (const auto& [key, value] : members) body[key] = value;
  return body;
}

}  // namespace

Task<ApiResult<Json>> api_login(const ApiClient& api, std::string email, std::string password) {
  auto request = make_request(api, "POST", "/api/auth/login",
                              text_object({{"email", std::move(email)}, {"password", std::move(password)}}));
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_verify_device(const ApiClient& api, std::string email, std::string code) {
  auto request = make_request(
      api, "POST", "/api/auth/verify-device",
      text_object({{"code", std::move(code)}, {"code_type", "login_device"}, {"email", std::move(email)}}));
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_register(const ApiClient& api, std::string email, std::string password,
                                   std::optional<std::string> ref_code) {
  Json body = text_object({{"email", std::move(email)}, {"fingerprint", ""}, {"password", std::move(password)}});
  // An absent ref_code is sent as JSON null rather than left out, so the key is always in the
  // body.
  body["ref_code"] = ref_code ? Json(std::move(*ref_code)) : Json(nullptr);
  auto request = make_request(api, "POST", "/api/auth/register", std::move(body));
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_resend_code(const ApiClient& api, std::string email) {
  auto request = make_request(api, "POST", "/api/auth/resend-code",
                              text_object({{"code_type", "login_device"}, {"email", std::move(email)}}));
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_refresh(const ApiClient& api) {
  auto request = make_request(api, "POST", "/api/auth/refresh");
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_logout(const ApiClient& api) {
  auto request = make_request(api, "POST", "/api/auth/logout");
  // Past api.sign_out_wait the result is the time-limit failure, even though the request itself
  // may still complete and have its answer dropped.
  co_return co_await send(api, std::move(request), api.sign_out_wait);
}

Task<ApiResult<Json>> api_get_sessions(const ApiClient& api) {
  auto request = make_request(api, "GET", "/api/user/sessions");
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_revoke_session(const ApiClient& api, std::int64_t session_id) {
  // The id needs no encoding: std::to_string yields only digits and a possible leading minus, all
  // unreserved characters.
  auto request = make_request(api, "DELETE", "/api/user/sessions/" + std::to_string(session_id));
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_get_plans(const ApiClient& api) {
  auto request = make_request(api, "GET", "/api/payment/plans");
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_create_payment(const ApiClient& api, std::string plan_key) {
  auto request = make_request(api, "POST", "/api/payment/create",
                              text_object({{"plan_key", std::move(plan_key)}, {"return_url", kPaymentReturnUrl}}));
  co_return co_await send(api, std::move(request));
}

Task<ApiResult<Json>> api_payment_status(const ApiClient& api, std::string payment_id) {
  // The id is caller text, so it is encoded to stay one path segment: "a/b" becomes "a%2Fb".
  auto request = make_request(api, "GET", "/api/payment/status/" + encode_segment(payment_id));
  co_return co_await send(api, std::move(request));
}

namespace {

// GET `path` and read the whole answer as a record; a misfit is Decode with the reader's text.
template <class Record, class Reader>
Task<ApiResult<Record>> fetch_record(const ApiClient& api, const char* path, Reader read) {
  auto request = make_request(api, "GET", path);
  auto value = co_await send(api, std::move(request));
  // Service and transport errors pass through unchanged; only a reader's failure is wrapped as
  // Decode, with the reader's own text.
  if (!value) co_return unexpected(std::move(value).error());
  auto record = read(std::move(*value));
  if (!record) co_return unexpected(ApiError::decode(std::move(record).error()));
  co_return std::move(*record);
}

}  // namespace

Task<ApiResult<SubscriptionInfo>> fetch_subscription(const ApiClient& api) {
  co_return co_await fetch_record<SubscriptionInfo>(api, "/api/user/subscription", subscription_info_from_json);
}

Task<ApiResult<UserInfo>> fetch_me(const ApiClient& api) {
  co_return co_await fetch_record<UserInfo>(api, "/api/auth/me", user_info_from_json);
}

}  // namespace qv
