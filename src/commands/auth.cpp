/*
 * Runs the sign-in and registration calls against the service and turns their answers into the
 * page's results. A sign-in either stops at a device check or yields a user; login with a user and
 * verify_device save the session before answering, while register and resend_code answer JSON null
 * and save nothing.
 */
#include "commands/auth.hpp"

#include "api_client/endpoints.hpp"
#include "api_client/session.hpp"
#include "records/user_info.hpp"

namespace qv::commands {
namespace {

// Only the JSON literal true asks for the device check.
bool asks_device_check(Json& answer) {
  const Json* flag = find_member(answer, "requires_device_verification");
  return flag != nullptr && flag->is_boolean() && flag->get<bool>();
}

}  // namespace

Task<CommandResult> login(const AppHandle& app, AppState& state, std::string email, std::string password) {
  // email is passed without std::move because it is still needed as the fallback address of the
  // device check.
  auto answer = co_await api_login(state.api, email, std::move(password));
  if (!answer) co_return unexpected(std::move(answer).error());

  if (asks_device_check(*answer)) {
    Json* sent_to = find_member(*answer, "email");
    // The address the service names wins; a missing or non-string one keeps the typed email.
    if (sent_to != nullptr && sent_to->is_string()) email = std::move(sent_to->get_ref<std::string&>());
    co_return serialize_login_result(DeviceVerificationRequired{std::move(email)});
  }

  Json* user_member = find_member(*answer, "user");
  // An absent "user" is passed as JSON null, leaving the refusal to user_info_from_json, whose
  // error becomes an ApiError.
  auto user = user_info_from_json(user_member != nullptr ? std::move(*user_member) : Json(nullptr));
  if (!user) co_return unexpected(ApiError::decode(std::move(user).error()));

  // The page learns of the sign-in only once the session file has been written (or failed).
  save_session(state.api, app.app_local_data_dir());
  co_return serialize_login_result(LoggedIn{std::move(*user)});
}

Task<CommandResult> verify_device(const AppHandle& app, AppState& state, std::string email, std::string code) {
  auto answer = co_await api_verify_device(state.api, std::move(email), std::move(code));
  if (!answer) co_return unexpected(std::move(answer).error());

  // The service may wrap the user in "user" or answer with the user record itself.
  Json* user_member = find_member(*answer, "user");
  // The whole answer is moved only when it has no "user" member, and it is not read afterwards.
  auto user = user_info_from_json(user_member != nullptr ? std::move(*user_member) : std::move(*answer));
  if (!user) co_return unexpected(ApiError::decode(std::move(user).error()));

  save_session(state.api, app.app_local_data_dir());
  co_return serialize_user_info(*user);
}

Task<CommandResult> register_account(AppState& state, std::string email, std::string password,
                                     std::optional<std::string> ref_code) {
  auto answer = co_await api_register(state.api, std::move(email), std::move(password), std::move(ref_code));
  if (!answer) co_return unexpected(std::move(answer).error());
  co_return std::string("null");
}

Task<CommandResult> resend_code(AppState& state, std::string email) {
  auto answer = co_await api_resend_code(state.api, std::move(email));
  if (!answer) co_return unexpected(std::move(answer).error());
  co_return std::string("null");
}

}  // namespace qv::commands
