/*
 * Holds the plan and payment records exchanged with the service, together with the functions that
 * read them from JSON and write them as JSON text. The field tables that drive those functions are
 * in the matching source file.
 */
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/json.hpp"
#include "util/expected.hpp"

namespace qv {

struct PlanInfo {
  std::string key;
  std::string name;
  // price is a required field, so a read without it fails rather than keeping 0.0.
  double price = 0.0;
  // Empty when the key is absent or null.
  std::optional<double> old_price;
  std::int64_t days = 0;
  bool trial = false;
  // The defaulted equality compares every member in declaration order.
  friend bool operator==(const PlanInfo&, const PlanInfo&) = default;
};

struct PaymentStatus {
  std::string status;
  // Empty when the key is absent or null, or when the array form ends before it.
  std::optional<std::string> plan_key;
  friend bool operator==(const PaymentStatus&, const PaymentStatus&) = default;
};

// Only written, never read, so it has no reader and no equality.
struct TrialPayment {
  std::string subscription_url;
  std::string vless_link;
};
struct RedirectPayment {
  std::string payment_id;
  std::string confirmation_url;
};
using CreatePaymentResult = std::variant<TrialPayment, RedirectPayment>;

Expected<PlanInfo, std::string> plan_info_from_json(Json&& value);
// Must be an array (else the wrong-type text for "a sequence"); one bad element fails all.
Expected<std::vector<PlanInfo>, std::string> plan_list_from_json(Json&& value);
Expected<PaymentStatus, std::string> payment_status_from_json(Json&& value);

void serialize_plan_info(std::string& out, const PlanInfo& plan);
std::string serialize_plan_list(const std::vector<PlanInfo>& plans);
std::string serialize_payment_status(const PaymentStatus& status);
// {"kind":"Trial",…} or {"kind":"Redirect",…}.
std::string serialize_create_payment_result(const CreatePaymentResult& result);

}  // namespace qv
