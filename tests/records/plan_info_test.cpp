/*
 * Checks the plan, payment status and payment result records. Plans and payment statuses are read
 * from JSON through test::plan and test::payment and then written back, so each expected text is
 * either the written record or the conversion error. The payment result is only written, and its
 * variant chooses the kind member that leads the object.
 */
#include "records/plan_info.hpp"

#include <gtest/gtest.h>

#include "record_outcome.hpp"

namespace qv {
namespace {

// Members are written in field order whatever order they arrived in, and unknown ones such as
// badge are dropped. A missing old_price becomes null, and prices always print as floats (300
// becomes 300.0). Days is an integer, so even 30.0 is refused as a floating point.
TEST(PlanInfo, ReadsAndWrites) {
  struct Case {
    const char* text;
    const char* outcome;
  } cases[] = {
      {R"({"trial":false,"days":30,"old_price":null,"price":300,"name":"Месяц","key":"month","badge":"hit"})",
       R"({"key":"month","name":"Месяц","price":300.0,"old_price":null,"days":30,"trial":false})"},
      {R"({"key":"y","name":"Y","price":2990.5,"old_price":3588,"days":365,"trial":false})",
       R"({"key":"y","name":"Y","price":2990.5,"old_price":3588.0,"days":365,"trial":false})"},
      {R"({"key":"t","name":"T","price":0,"days":3,"trial":true})",
       R"({"key":"t","name":"T","price":0.0,"old_price":null,"days":3,"trial":true})"},
      {R"(["k","n",1.5,2,7,false])", R"({"key":"k","name":"n","price":1.5,"old_price":2.0,"days":7,"trial":false})"},
      {R"(["k","n",1.5,2,7])", "invalid length 5, expected struct PlanInfo with 6 elements"},
      {R"(["k","n",1.5,2,7,false,1])", "invalid length 7, expected fewer elements in array"},
      {R"({"key":"k","name":"n","price":1,"days":7})", "missing field `trial`"},
      {R"({"key":"k","name":"n","price":1,"days":30.5,"trial":false})", "invalid type: floating point `30.5`, expected i64"},
      {R"({"key":"k","name":"n","price":1,"days":30.0,"trial":false})", "invalid type: floating point `30.0`, expected i64"},
      {R"({"key":1,"name":"n","price":1,"days":30,"trial":false})", "invalid type: integer `1`, expected a string"},
      {R"({"key":"k","name":"n","price":"1","days":30,"trial":false})", R"(invalid type: string "1", expected f64)"},
      {R"({"key":"k","name":"n","price":null,"days":30,"trial":false})", "invalid type: null, expected f64"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::plan(c.text), c.outcome) << c.text;
}

// The array form may leave out plan_key, which then becomes null, but it may not leave out status.
// Three elements are one too many for the two fields, and amount in the object form is skipped.
TEST(PaymentStatus, ReadsAndWrites) {
  struct Case {
    const char* text;
    const char* outcome;
  } cases[] = {
      {R"(["succeeded"])", R"({"status":"succeeded","plan_key":null})"},
      {R"({"plan_key":"month","status":"pending","amount":300})", R"({"status":"pending","plan_key":"month"})"},
      {R"({"plan_key":"month"})", "missing field `status`"},
      {"[]", "invalid length 0, expected struct PaymentStatus with 2 elements"},
      {R"(["a","b","c"])", "invalid length 3, expected fewer elements in array"},
      {R"({"status":"s","plan_key":5})", "invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) EXPECT_EQ(test::payment(c.text), c.outcome) << c.text;
}

// Empty texts are still written as empty strings. Quotes inside a URL are escaped, while & and ?
// stay as they are.
TEST(CreatePaymentResult, KindFirstThenTwoTexts) {
  struct Case {
    CreatePaymentResult result;
    const char* text;
  } cases[] = {
      {TrialPayment{"https://sub/1", "vless://a"}, R"({"kind":"Trial","subscription_url":"https://sub/1","vless_link":"vless://a"})"},
      {TrialPayment{}, R"({"kind":"Trial","subscription_url":"","vless_link":""})"},
      {RedirectPayment{"p-1", "https://pay/?a=1&b=\"2\""},
       R"({"kind":"Redirect","payment_id":"p-1","confirmation_url":"https://pay/?a=1&b=\"2\""})"},
      {RedirectPayment{}, R"({"kind":"Redirect","payment_id":"","confirmation_url":""})"},
  };
  for (const auto& c : cases) EXPECT_EQ(serialize_create_payment_result(c.result), c.text);
}

}  // namespace
}  // namespace qv
