/*
 * Describes PlanInfo, PaymentStatus and the two payment variants as field tables for the generic
 * record reader and writer. Typed read and serialize entry points are built on those tables. Reads
 * take the JSON by rvalue and consume it, and writes produce JSON text. A CreatePaymentResult is
 * written by visiting the variant and tagging the active alternative with its traits' name.
 */
#include "records/plan_info.hpp"

#include "records/record_reader.hpp"
#include "records/record_writer.hpp"

namespace qv {

template <>
struct RecordTraits<PlanInfo> {
  using K = FieldKind;
  static constexpr std::string_view name = "PlanInfo";
  // This order is the element order of the array form. old_price is the only field that may be
  // absent or null; missing any other key fails the read.
  static constexpr auto fields = std::make_tuple(
      field("key", &PlanInfo::key, K::Required), field("name", &PlanInfo::name, K::Required),
      field("price", &PlanInfo::price, K::Required), field("old_price", &PlanInfo::old_price, K::Optional),
      field("days", &PlanInfo::days, K::Required), field("trial", &PlanInfo::trial, K::Required));
};

template <>
struct RecordTraits<PaymentStatus> {
  static constexpr std::string_view name = "PaymentStatus";
  // plan_key reads as none when absent, null or past the end of the array form; status must be
  // present.
  static constexpr auto fields =
      std::make_tuple(field("status", &PaymentStatus::status, FieldKind::Required),
                      field("plan_key", &PaymentStatus::plan_key, FieldKind::OptionalDefaulted));
};

// The variants of CreatePaymentResult are only written; "kind" names the variant.
template <>
struct RecordTraits<TrialPayment> {
  // This name is the value written under "kind", not a key in the record's own fields.
  static constexpr std::string_view name = "Trial";
  static constexpr auto fields =
      std::make_tuple(field("subscription_url", &TrialPayment::subscription_url, FieldKind::Required),
                      field("vless_link", &TrialPayment::vless_link, FieldKind::Required));
};

template <>
struct RecordTraits<RedirectPayment> {
  static constexpr std::string_view name = "Redirect";
  static constexpr auto fields =
      std::make_tuple(field("payment_id", &RedirectPayment::payment_id, FieldKind::Required),
                      field("confirmation_url", &RedirectPayment::confirmation_url, FieldKind::Required));
};

// The parameter has a name, so it can be passed to read_record as the lvalue that function takes;
// its texts are moved out into the record.
Expected<PlanInfo, std::string> plan_info_from_json(Json&& value) { return read_record<PlanInfo>(value); }

Expected<std::vector<PlanInfo>, std::string> plan_list_from_json(Json&& value) {
  // One bad element fails the whole list, with that element's text.
  return read_record_list<PlanInfo>(value);
}

Expected<PaymentStatus, std::string> payment_status_from_json(Json&& value) {
  return read_record<PaymentStatus>(value);
}

void serialize_plan_info(std::string& out, const PlanInfo& plan) { write_record(out, plan); }

std::string serialize_plan_list(const std::vector<PlanInfo>& plans) { return write_record_list(plans); }

std::string serialize_payment_status(const PaymentStatus& status) { return write_record(status); }

std::string serialize_create_payment_result(const CreatePaymentResult& result) {
  return std::visit(
      [](const auto& variant) {
        // decay_t strips the const reference, so that the traits of the bare alternative type are
        // found.
        return write_tagged_record(RecordTraits<std::decay_t<decltype(variant)>>::name, variant);
      },
      result);
}

}  // namespace qv
