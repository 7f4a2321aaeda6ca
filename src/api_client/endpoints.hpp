#pragma once
// The thirteen requests of the account service. Each gives the answer's JSON value as
// handle_response decided it, or the ApiError; the commands read what they need of it.
#include <cstdint>
#include <optional>
#include <string>

#include "api_client/api_client.hpp"
#include "api_client/api_error.hpp"
#include "records/subscription_info.hpp"
#include "records/user_info.hpp"
#include "runtime/task.hpp"

namespace qv {

inline constexpr const char* kPaymentReturnUrl = "quorvanta://payment/done";

Task<ApiResult<Json>> api_login(const ApiClient& api, std::string email, std::string password);
Task<ApiResult<Json>> api_verify_device(const ApiClient& api, std::string email, std::string code);
Task<ApiResult<Json>> api_register(const ApiClient& api, std::string email, std::string password,
                                   std::optional<std::string> ref_code);
Task<ApiResult<Json>> api_resend_code(const ApiClient& api, std::string email);
Task<ApiResult<Json>> api_refresh(const ApiClient& api);
// Waits for the service at most api.sign_out_wait; every other request waits for its answer.
Task<ApiResult<Json>> api_logout(const ApiClient& api);
Task<ApiResult<Json>> api_get_sessions(const ApiClient& api);
Task<ApiResult<Json>> api_revoke_session(const ApiClient& api, std::int64_t session_id);
Task<ApiResult<Json>> api_get_plans(const ApiClient& api);
Task<ApiResult<Json>> api_create_payment(const ApiClient& api, std::string plan_key);
Task<ApiResult<Json>> api_payment_status(const ApiClient& api, std::string payment_id);

// GET /api/user/subscription read as a SubscriptionInfo (Decode on a misfit).
Task<ApiResult<SubscriptionInfo>> fetch_subscription(const ApiClient& api);
// GET /api/auth/me read as a UserInfo.
Task<ApiResult<UserInfo>> fetch_me(const ApiClient& api);

}  // namespace qv
