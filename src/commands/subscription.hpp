#pragma once
// Plans, subscription and payments: get_plans, get_subscription, create_payment,
// get_payment_status.
#include <string>

#include "commands/command_result.hpp"
#include "core/app_handle.hpp"
#include "core/app_state.hpp"
#include "runtime/task.hpp"

namespace qv::commands {

// Array of PlanInfo.
Task<CommandResult> get_plans(AppState& state);
// SubscriptionInfo with its links emptied.
Task<CommandResult> get_subscription(AppState& state);
// CreatePaymentResult; a redirect's confirmation URL goes to the link opener first.
Task<CommandResult> create_payment(AppHandle& app, AppState& state, std::string plan_key);
// PaymentStatus.
Task<CommandResult> get_payment_status(AppState& state, std::string payment_id);

}  // namespace qv::commands
