// get_plans, get_subscription, create_payment and get_payment_status.
#include <gtest/gtest.h>

#include "core_test.hpp"

namespace qv::testing {
namespace {

// Fixture for the billing commands; all setup comes from CoreTest.
class BillingCommands : public CoreTest {};

// Plans are read from an array. Each element may be an object with named fields, whose extra
// members are ignored, or a positional array of key, name, price, old_price, days and trial. Price
// is written as a float, and old_price as null when it is absent. A wrapping object or an empty
// body fails as a map, and days must be an integer, so a single 30.0 fails the whole list.
TEST_F(BillingCommands, GetPlansReadsAnArrayOfPlans) {
  struct {
    const char* answer;
    const char* expected;
    bool ok;
  } cases[] = {
      {"[]", "[]", true},
      {R"([{"key":"m1","name":"Месяц","price":300,"days":30,"trial":false,"extra":1},
           ["t","Trial",0,null,3,true]])",
       R"([{"key":"m1","name":"Месяц","price":300.0,"old_price":null,"days":30,"trial":false},)"
       R"({"key":"t","name":"Trial","price":0.0,"old_price":null,"days":3,"trial":true}])",
       true},
      {R"({"plans":[]})", R"({"Decode":"invalid type: map, expected a sequence"})", false},
      {"", R"({"Decode":"invalid type: map, expected a sequence"})", false},
      {R"([{"key":"m1","name":"n","price":1,"days":30,"trial":false},{"key":"m2","name":"n","price":1,"days":30.0,"trial":false}])",
       R"({"Decode":"invalid type: floating point `30.0`, expected i64"})", false},
  };
  // Each case queues one response for its own call.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    service.enqueue("GET", "/api/payment/plans", FakeResponse::json(200, c.answer));
    Answer answer = call("get_plans");
    EXPECT_EQ(answer.ok, c.ok);
    EXPECT_EQ(answer.json, c.expected);
  }
}

// Whatever links the service sends, the answer blanks subscription_url, vless_link and every
// server's link, while keeping the server ids and the status.
TEST_F(BillingCommands, GetSubscriptionNeverShowsALink) {
  Json answer = subscription_with(Json::array({server("s1", "One", good_link()), server("s2", "Two", good_link())}));
  service.on("GET", "/api/user/subscription", FakeResponse::json(200, write_json(answer)));
  Json got = call("get_subscription").value();
  EXPECT_EQ(got.at("subscription_url"), "");
  EXPECT_EQ(got.at("vless_link"), "");
  ASSERT_EQ(got.at("servers").size(), 2u);
  for (const auto& s : got.at("servers")) EXPECT_EQ(s.at("link"), "");
  EXPECT_EQ(got.at("servers")[1].at("server_id"), "s2");
  EXPECT_EQ(got.at("status"), "active");
}

// Only has_subscription is required: every other field gets a default and is written out, and an
// empty body fails on that one field.
TEST_F(BillingCommands, GetSubscriptionWritesEveryField) {
  service.on("GET", "/api/user/subscription", FakeResponse::json(200, R"({"has_subscription":false})"));
  EXPECT_EQ(call("get_subscription").json,
            R"({"has_subscription":false,"status":"","expire_at":null,"days_left":null,"subscription_url":"",)"
            R"("vless_link":"","servers":[],"used_traffic_gb":0.0,"data_limit":0,"username":null,"frozen":false,)"
            R"("frozen_until":null,"trial_used":false})");
  service.on("GET", "/api/user/subscription", FakeResponse::json(200, ""));
  EXPECT_EQ(call("get_subscription").json, R"({"Decode":"missing field `has_subscription`"})");
}

// A Redirect opens its confirmation_url only when it is an https address, in any letter case; a
// bare "https:", http, mailto, tel and file addresses are answered but never opened. The opener is
// handed the address before the answer goes out. Only a type of exactly "trial" gives Trial, and
// it ignores any payment fields. "Trial" with a capital, no type, or an empty body give Redirect.
// A payment_id that is not a string becomes "".
TEST_F(BillingCommands, CreatePaymentOpensOnlyARedirectAndBeforeAnswering) {
  struct {
    const char* answer;
    const char* expected;
    std::vector<std::string> opened;
  } cases[] = {
      {R"({"type":"trial"})", R"({"kind":"Trial","subscription_url":"","vless_link":""})", {}},
      {R"({"type":"trial","subscription_url":"https://s","vless_link":"vless://x"})",
       R"({"kind":"Trial","subscription_url":"https://s","vless_link":"vless://x"})", {}},
      {R"({"type":"trial","payment_id":"p","confirmation_url":"https://pay"})",
       R"({"kind":"Trial","subscription_url":"","vless_link":""})", {}},
      {R"({"type":"Trial","payment_id":"p1","confirmation_url":"https://pay.example/p1"})",
       R"({"kind":"Redirect","payment_id":"p1","confirmation_url":"https://pay.example/p1"})",
       {"https://pay.example/p1"}},
      {"", R"({"kind":"Redirect","payment_id":"","confirmation_url":""})", {}},
      {R"({"payment_id":"p2","confirmation_url":"HTTPS://PAY.EXAMPLE/p2"})",
       R"({"kind":"Redirect","payment_id":"p2","confirmation_url":"HTTPS://PAY.EXAMPLE/p2"})",
       {"HTTPS://PAY.EXAMPLE/p2"}},
      // Any address but an https one is answered and not opened.
      {R"({"payment_id":"p3","confirmation_url":"mailto:a@b.example?attach=/etc/passwd"})",
       R"({"kind":"Redirect","payment_id":"p3","confirmation_url":"mailto:a@b.example?attach=/etc/passwd"})", {}},
      {R"({"payment_id":"p4","confirmation_url":"tel:+15551234"})",
       R"({"kind":"Redirect","payment_id":"p4","confirmation_url":"tel:+15551234"})", {}},
      {R"({"payment_id":"p5","confirmation_url":"http://pay.example/p5"})",
       R"({"kind":"Redirect","payment_id":"p5","confirmation_url":"http://pay.example/p5"})", {}},
      {R"({"payment_id":"p6","confirmation_url":"https:"})",
       R"({"kind":"Redirect","payment_id":"p6","confirmation_url":"https:"})", {}},
      {R"({"payment_id":"p7","confirmation_url":"file:///etc/passwd"})",
       R"({"kind":"Redirect","payment_id":"p7","confirmation_url":"file:///etc/passwd"})", {}},
      {R"({"payment_id":17,"confirmation_url":"https://pay.example/17"})",
       R"({"kind":"Redirect","payment_id":"","confirmation_url":"https://pay.example/17"})",
       {"https://pay.example/17"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    // Opened addresses pile up across cases, so each case counts only those added after `before`.
    auto before = app->opened_urls().size();
    service.enqueue("POST", "/api/payment/create", FakeResponse::json(200, c.answer));
    // What the opener had been handed at the moment the answer went out.
    std::promise<std::pair<std::string, std::size_t>> done;
    // The responder takes everything by reference, which holds because the test waits on the
    // future before the next iteration.
    auto responder = std::make_shared<Responder>([&](bool, std::string json) {
      done.set_value({std::move(json), app->opened_urls().size() - before});
    });
    ASSERT_TRUE(dispatch_command(*app, InvokeCall{"create_payment", Json{{"planKey", ""}}, "main", responder}));
    auto answered = done.get_future();
    ASSERT_EQ(answered.wait_for(kAnswerLimit), std::future_status::ready);
    auto [json, opened_by_then] = answered.get();
    EXPECT_EQ(json, c.expected);
    // The count taken inside the responder shows that the address was opened before the answer.
    EXPECT_EQ(opened_by_then, c.opened.size());
    auto opened = app->opened_urls();
    EXPECT_EQ(std::vector<std::string>(opened.begin() + before, opened.end()), c.opened);
  }
  // planKey is sent as plan_key, and the command adds return_url.
  EXPECT_EQ(service.requests().at(0).body, R"({"plan_key":"","return_url":"quorvanta://payment/done"})");
}

// A refused payment opens nothing.
TEST_F(BillingCommands, CreatePaymentRefusedOpensNothing) {
  service.on("POST", "/api/payment/create", FakeResponse::json(401, R"({"detail":"x"})"));
  EXPECT_EQ(call("create_payment", Json{{"planKey", "m1"}}).json, R"("Unauthorized")");
  EXPECT_TRUE(app->opened_urls().empty());
}

// The handler gives every request the same answer. The id is percent-encoded, so "/", "?" and "#"
// stay inside the last segment, while letters, digits and "-", "_", ".", "~" pass unchanged. An
// empty id leaves the path ending in a slash.
TEST_F(BillingCommands, GetPaymentStatusSendsTheIdAsOneSegment) {
  service.set_handler([](const FakeRequest&) { return FakeResponse::json(200, R"({"status":"pending"})"); });
  struct {
    const char* id;
    const char* target;
  } cases[] = {
      {"2f9a-11_b.c~d", "/api/payment/status/2f9a-11_b.c~d"},
      {"a/b?c#d", "/api/payment/status/a%2Fb%3Fc%23d"},
      {"", "/api/payment/status/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    service.clear_requests();
    EXPECT_EQ(call("get_payment_status", Json{{"paymentId", c.id}}).json, R"({"status":"pending","plan_key":null})");
    EXPECT_EQ(service.requests().at(0).target, c.target);
  }
}

// An array is read by position, any status string passes through, plan_key defaults to null, and
// status is required. A 503 detail becomes Api.
TEST_F(BillingCommands, GetPaymentStatusPassesTheStatusOrFailsToDecode) {
  service.enqueue("GET", "/api/payment/status/p", FakeResponse::json(200, R"(["succeeded"])"));
  service.enqueue("GET", "/api/payment/status/p", FakeResponse::json(200, R"({"status":"odd","plan_key":"m1"})"));
  service.enqueue("GET", "/api/payment/status/p", FakeResponse::json(200, R"({"plan_key":"m1"})"));
  // The four responses are queued in order for the four calls below.
  service.enqueue("GET", "/api/payment/status/p", FakeResponse::json(503, R"({"detail":"later"})"));
  const Json args{{"paymentId", "p"}};
  EXPECT_EQ(call("get_payment_status", args).json, R"({"status":"succeeded","plan_key":null})");
  EXPECT_EQ(call("get_payment_status", args).json, R"({"status":"odd","plan_key":"m1"})");
  EXPECT_EQ(call("get_payment_status", args).json, R"({"Decode":"missing field `status`"})");
  EXPECT_EQ(call("get_payment_status", args).json, R"({"Api":"later"})");
}

}  // namespace
}  // namespace qv::testing
