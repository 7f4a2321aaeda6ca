#include "commands/subscription.hpp"

#include <cctype>
#include <string_view>

#include "api_client/endpoints.hpp"
#include "records/plan_info.hpp"
#include "records/subscription_info.hpp"

namespace qv::commands {
namespace {

// The member's text when it is a JSON string; anything else (or no object) is empty.
std::string text_member(Json& answer, const char* key) {
  Json* member = find_member(answer, key);
  if (member == nullptr || !member->is_string()) return {};
  return std::move(member->get_ref<std::string&>());
}

// A payment page is an https page. The service must not choose which of the desktop's
// programs runs: a mail, telephone or plain http address is not opened.
bool is_https_address(std::string_view url) {
  constexpr std::string_view kPrefix = "https://";
  if (url.size() <= kPrefix.size()) return false;
  for (std::size_t i = 0; i < kPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kPrefix[i]) return false;
  return true;
}

bool is_trial(const Json& answer) {
  const Json* type = find_member(answer, "type");
  return type != nullptr && type->is_string() && type->get_ref<const std::string&>() == "trial";
}

}  // namespace

Task<CommandResult> get_plans(AppState& state) {
  auto answer = co_await api_get_plans(state.api);
  if (!answer) co_return unexpected(std::move(answer).error());
  auto plans = plan_list_from_json(std::move(*answer));
  if (!plans) co_return unexpected(ApiError::decode(std::move(plans).error()));
  co_return serialize_plan_list(*plans);
}

Task<CommandResult> get_subscription(AppState& state) {
  auto subscription = co_await fetch_subscription(state.api);
  if (!subscription) co_return unexpected(std::move(subscription).error());
  // The page never sees a link: only connect_vpn, which fetches its own copy, uses them.
  subscription->subscription_url.clear();
  subscription->vless_link.clear();
  for (auto& server : subscription->servers) server.link.clear();
  co_return serialize_subscription_info(*subscription);
}

Task<CommandResult> create_payment(AppHandle& app, AppState& state, std::string plan_key) {
  auto answer = co_await api_create_payment(state.api, std::move(plan_key));
  if (!answer) co_return unexpected(std::move(answer).error());

  if (is_trial(*answer)) {
    TrialPayment trial{text_member(*answer, "subscription_url"), text_member(*answer, "vless_link")};
    co_return serialize_create_payment_result(trial);
  }
  RedirectPayment redirect{text_member(*answer, "payment_id"), text_member(*answer, "confirmation_url")};
  // The answer goes out only once the opener has returned; its outcome does not change it.
  if (is_https_address(redirect.confirmation_url)) (void)app.open_url(redirect.confirmation_url);
  co_return serialize_create_payment_result(redirect);
}

Task<CommandResult> get_payment_status(AppState& state, std::string payment_id) {
  auto answer = co_await api_payment_status(state.api, std::move(payment_id));
  if (!answer) co_return unexpected(std::move(answer).error());
  auto status = payment_status_from_json(std::move(*answer));
  if (!status) co_return unexpected(ApiError::decode(std::move(status).error()));
  co_return serialize_payment_status(*status);
}

}  // namespace qv::commands
