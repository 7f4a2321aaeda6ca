#pragma once
// The account service of the demo (scripts/demo): one account with its subscription,
// plans, payments and device sessions, held in memory and changed by the requests, so
// that the real window can be walked from sign-in through payment to sign-out.
//
// The data set is a JSON file (tests/support/demo/demo.json); one of its "states" gives
// the subscription the account starts with. What a person would learn by e-mail or in
// the payment page (the device code, a payment going through) is told through `events`,
// one line each.
//
// Behaviour, in short:
//   - login with the account's e-mail and password always asks for the device code;
//     verify-device with the code signs in: a session cookie and a device session;
//   - "/api/user/*" and "/api/payment/*", "/api/auth/me" and the refresh need that cookie
//     (else 401); logout and revoking this device's session end it;
//   - the trial plan gives a subscription at once, once per account;
//   - a paid plan's payment is "pending" until `payment_seconds` after it was created,
//     then "succeeded", and its days are added to the subscription.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fake_account_service.hpp"
#include "util/expected.hpp"

namespace qv::testing {

class DemoAccount {
 public:
  using Clock = std::function<std::chrono::system_clock::time_point()>;
  using Events = std::function<void(const std::string&)>;

  // The data set with the state `state` ("" for its "default_state"). Fails with a text
  // naming what is missing or wrong, or listing the states when `state` is not one.
  // `clock` is the wall clock (the system clock when empty).
  static Expected<std::unique_ptr<DemoAccount>, std::string> create(const nlohmann::json& data,
                                                                    const std::string& state,
                                                                    std::string base_url, Events events,
                                                                    Clock clock = {});

  // Safe to call from several connection threads at once.
  FakeResponse handle(const FakeRequest& request);

  // One line for the person at the terminal: the state and how to sign in.
  std::string greeting() const;

 private:
  struct Device {
    std::int64_t id = 0;
    std::string token;
    std::string created_at;
  };
  struct Payment {
    std::string plan_key;
    std::int64_t days = 0;
    std::chrono::system_clock::time_point due;
    bool succeeded = false;
  };

  DemoAccount(std::string base_url, Events events, Clock clock);

  FakeResponse route(const FakeRequest& request);
  FakeResponse login(const nlohmann::json& body);
  FakeResponse verify_device(const nlohmann::json& body);
  FakeResponse register_account(const nlohmann::json& body);
  FakeResponse resend_code(const nlohmann::json& body);
  FakeResponse logout(const FakeRequest& request);
  FakeResponse subscription() const;
  FakeResponse sessions(const Device& device) const;
  FakeResponse revoke_session(std::string_view id_text);
  FakeResponse create_payment(const nlohmann::json& body);
  FakeResponse payment_status(const std::string& id) const;

  const Device* signed_in(const FakeRequest& request) const;
  nlohmann::json user() const;
  void settle_payments();
  std::string now_text(std::chrono::seconds offset = std::chrono::seconds(0)) const;
  void tell(const std::string& line) const;

  std::string base_url_;
  Events events_;
  Clock clock_;

  std::mutex mutex_;
  std::string state_;
  std::string email_, password_, device_code_;
  nlohmann::json user_;         // without "email"
  nlohmann::json this_device_;  // device_name, ip_address
  nlohmann::json servers_;
  nlohmann::json plans_;
  nlohmann::json subscription_;  // the account's subscription, without servers unless the state overrides them
  std::vector<nlohmann::json> other_sessions_;
  std::vector<Device> devices_;  // signed in through this service, newest last
  std::map<std::string, Payment> payments_;
  std::set<std::string> registered_;
  std::chrono::seconds payment_delay_{5};
  std::int64_t next_device_id_ = 1001;
  int next_payment_ = 1;
};

}  // namespace qv::testing
