/*
 * Plays an account service in memory for tests and demos: sign-in with a device code,
 * registration, device sessions, a subscription and delayed payments. create builds the state from
 * a JSON data set and one of its named states, checking the members the handlers rely on. handle
 * is the single entry point: under a mutex it first settles every payment whose delay has passed,
 * then routes the request by method and path to one handler. A session cookie identifies signed-in
 * devices. Handlers change the in-memory state and report what happened through the optional
 * events callback, and all times come from the injected clock.
 */
#include "demo_account.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string_view>

namespace qv::testing {
namespace {

using nlohmann::json;

// Set on a verified sign-in and looked up on every later request.
constexpr std::string_view kCookieName = "qv_demo_session";

std::string lower(std::string_view s) {
  std::string out(s);
  // Folds case byte by byte; the unsigned char cast keeps bytes above 127 from reaching
  // std::tolower as negative values.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The member `key` of a request body when it is a string, else "".
std::string text(const json& body, const char* key) {
  auto it = body.find(key);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Every error has the same shape, {"detail": message}, with the given status.
FakeResponse detail(unsigned status, std::string_view message) {
  return FakeResponse::json(status, json{{"detail", message}}.dump());
}

FakeResponse answer(const json& value) { return FakeResponse::json(200, value.dump()); }

FakeResponse unauthorized() { return detail(401, "Not authenticated"); }

std::string new_token() {
  // A per-thread generator seeded once from std::random_device; the token is "demo-" followed by
  // 32 hex digits.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token = "demo-";
  for (int i = 0; i < 32; ++i) token += kHex[random() % 16];
  return token;
}

// The value of the cookie `name` in the request's Cookie headers, if any.
std::optional<std::string> cookie(const FakeRequest& request, std::string_view name) {
  for (const auto& [header, value] : request.headers) {
    // Header names compare case-insensitively, and the first matching pair in any Cookie header
    // wins.
    if (lower(header) != "cookie") continue;
    std::string_view rest = value;
    while (!rest.empty()) {
      // Takes one ';'-separated pair at a time. The last pair has no ';', so end is the rest's
      // size and the prefix removal is capped at that length. For example, "a=1;
      // qv_demo_session=demo-ab" gives "demo-ab" from the second pair once its leading space is
      // trimmed.
      const auto end = std::min(rest.find(';'), rest.size());
      std::string_view pair = rest.substr(0, end);
      rest.remove_prefix(std::min(end + 1, rest.size()));
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      // The name must be followed by '=', so "qv_demo_sessionx=1" does not match, while
      // "qv_demo_session=" matches with an empty value.
      if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
        return std::string(pair.substr(name.size() + 1));
    }
  }
  return std::nullopt;
}

// A decimal int64 that fills the whole text.
std::optional<std::int64_t> whole_number(std::string_view s) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), value);
  // A leading '-' is accepted. A '+', spaces, trailing text as in "12x", and values outside int64
  // range all give nothing.
  if (s.empty() || error != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Gives the member, or throws a message that names where it was looked for, the key and the type
// found.
const json& member(const json& object, const char* key, json::value_t type, const char* where) {
  auto it = object.find(key);
  if (it == object.end()) throw std::runtime_error(std::string(where) + " has no \"" + key + "\"");
  // The JSON parser stores non-negative integer literals as unsigned, so an integer request
  // accepts those as well; otherwise "payment_seconds": 5 would be rejected.
  if (it->type() != type && !(type == json::value_t::number_integer && it->is_number_unsigned()))
    throw std::runtime_error(std::string(where) + ": \"" + key + "\" is a " + it->type_name());
  return *it;
}

}  // namespace

DemoAccount::DemoAccount(std::string base_url, Events events, Clock clock)
    : base_url_(std::move(base_url)), events_(std::move(events)), clock_(std::move(clock)) {
  // Without a given clock, the system clock is used.
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

Expected<std::unique_ptr<DemoAccount>, std::string> DemoAccount::create(const json& data, const std::string& state,
                                                                        std::string base_url, Events events,
                                                                        Clock clock) {
  // The constructor is private, so the object is made with new here. An error below returns its
  // text, and the unique_ptr frees the object.
  std::unique_ptr<DemoAccount> demo(new DemoAccount(std::move(base_url), std::move(events), std::move(clock)));
  // Type errors from get<> and the throws of member() all reach the catch below and become the
  // error text.
  try {
    if (!data.is_object()) throw std::runtime_error("the data set is not a JSON object");
    const auto& account = member(data, "account", json::value_t::object, "the data set");
    demo->email_ = member(account, "email", json::value_t::string, "\"account\"").get<std::string>();
    demo->password_ = member(account, "password", json::value_t::string, "\"account\"").get<std::string>();
    demo->device_code_ = member(account, "device_code", json::value_t::string, "\"account\"").get<std::string>();
    demo->user_ = member(account, "user", json::value_t::object, "\"account\"");
    demo->this_device_ = member(data, "this_device", json::value_t::object, "the data set");
    demo->servers_ = member(data, "servers", json::value_t::array, "the data set");
    demo->plans_ = member(data, "plans", json::value_t::array, "the data set");
    for (const auto& s : member(data, "other_sessions", json::value_t::array, "the data set"))
      demo->other_sessions_.push_back(s);
    demo->payment_delay_ =
        std::chrono::seconds(member(data, "payment_seconds", json::value_t::number_integer, "the data set").get<int>());
    // Checking every plan's key and days here lets create_payment read "days" without further
    // checks.
    for (const auto& plan : demo->plans_) {
      if (!plan.is_object()) throw std::runtime_error("a plan is not an object");
      member(plan, "key", json::value_t::string, "a plan");
      member(plan, "days", json::value_t::number_integer, "a plan");
    }

    const auto& states = member(data, "states", json::value_t::object, "the data set");
    // An empty `state` selects the data set's default_state.
    const std::string chosen =
        state.empty() ? member(data, "default_state", json::value_t::string, "the data set").get<std::string>() : state;
    auto found = states.find(chosen);
    if (found == states.end() || !found->is_object()) {
      std::string names;
      for (const auto& [name, value] : states.items()) names += (names.empty() ? "" : ", ") + name;
      // For example: unknown state "x"; the states are: a, b.
      return unexpected("unknown state \"" + chosen + "\"; the states are: " + names);
    }
    demo->state_ = chosen;
    demo->subscription_ = member(data, "subscription", json::value_t::object, "the data set");
    // The chosen state's members replace the base subscription's members of the same name. A base
    // {"has_subscription": false, "trial_used": false} updated with {"has_subscription": true,
    // "days_left": 12} keeps trial_used false and takes the other two.
    demo->subscription_.update(*found);
    // has_subscription must be a boolean after the merge, because subscription() and
    // settle_payments read it.
    member(demo->subscription_, "has_subscription", json::value_t::boolean, "the subscription");
  } catch (const std::exception& e) {
    return unexpected(std::string(e.what()));
  }
  return demo;
}

FakeResponse DemoAccount::handle(const FakeRequest& request) {
  // One lock covers settling and routing, so a payment due by now is applied before the request
  // reads the subscription, and concurrent requests never interleave.
  std::lock_guard lock(mutex_);
  settle_payments();
  return route(request);
}

std::string DemoAccount::greeting() const {
  // The text shown to whoever runs the demo: the chosen state and the account's sign-in data. The
  // device code is told later, through tell, when a sign-in asks for it.
  return "state \"" + state_ + "\"; sign in as " + email_ + " with the password " + password_ +
         " (the device code is told here when the window asks for it)";
}

FakeResponse DemoAccount::route(const FakeRequest& r) {
  const std::string_view path = r.path;
  const bool post = r.method == "POST", get = r.method == "GET";

  // The open auth POSTs, all but refresh and logout, need a JSON object body. With exceptions off,
  // parse returns a non-object for a body that does not parse, and that gets 422.
  if (post && path.starts_with("/api/auth/") && path != "/api/auth/refresh" && path != "/api/auth/logout") {
    const json body = json::parse(r.body, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) return detail(422, "Некорректный запрос");
    if (path == "/api/auth/login") return login(body);
    if (path == "/api/auth/verify-device") return verify_device(body);
    if (path == "/api/auth/register") return register_account(body);
    if (path == "/api/auth/resend-code") return resend_code(body);
    return detail(404, "Not Found");
  }
  // Logout answers whether or not the cookie names a device.
  if (post && path == "/api/auth/logout") return logout(r);

  const Device* device = signed_in(r);
  // Refresh only checks the cookie and answers an empty object; the cookie is not renewed.
  if (post && path == "/api/auth/refresh") {
    if (!device) return unauthorized();
    return answer(json::object());
  }
  if (get && path == "/api/auth/me") return device ? answer(user()) : unauthorized();

  // Paths outside these two prefixes answer 404 without looking at the cookie. Inside them, a
  // missing or unknown cookie gives 401 first, so an unknown guarded path answers 404 only when
  // signed in.
  const bool guarded = path.starts_with("/api/user/") || path.starts_with("/api/payment/");
  if (!guarded) return detail(404, "Not Found");
  if (!device) return unauthorized();

  constexpr std::string_view kSessions = "/api/user/sessions/";
  constexpr std::string_view kStatus = "/api/payment/status/";
  if (get && path == "/api/user/subscription") return subscription();
  if (get && path == "/api/user/sessions") return sessions(*device);
  // The rest of the path is the id, so "/api/user/sessions/7" gives "7".
  if (r.method == "DELETE" && path.starts_with(kSessions)) return revoke_session(path.substr(kSessions.size()));
  if (get && path == "/api/payment/plans") return answer(plans_);
  if (post && path == "/api/payment/create") {
    const json body = json::parse(r.body, nullptr, /*allow_exceptions=*/false);
    if (!body.is_object()) return detail(422, "Некорректный запрос");
    return create_payment(body);
  }
  if (get && path.starts_with(kStatus)) return payment_status(std::string(path.substr(kStatus.size())));
  return detail(404, "Not Found");
}

FakeResponse DemoAccount::login(const json& body) {
  // The address compares case-insensitively and the password exactly. A correct pair does not sign
  // in: it only tells the device code and asks for verification, and no cookie is set until
  // verify_device.
  const std::string email = lower(text(body, "email"));
  if (email == lower(email_) && text(body, "password") == password_) {
    tell("device code for " + email_ + ": " + device_code_);
    return answer({{"requires_device_verification", true}, {"email", email_}});
  }
  // Only the configured account can sign in, so an address registered here always gets this
  // answer.
  if (registered_.count(email)) return detail(400, "Подтвердите почту по ссылке из письма");
  return detail(400, "Неверная почта или пароль");
}

FakeResponse DemoAccount::verify_device(const json& body) {
  if (lower(text(body, "email")) != lower(email_) || text(body, "code") != device_code_)
    return detail(400, "Неверный код");
  // Each verification makes a new device session with the next id, so signing in twice leaves two
  // sessions.
  Device device{next_device_id_++, new_token(), now_text()};
  tell("signed in as " + email_ + " (device session " + std::to_string(device.id) + ")");
  FakeResponse response = answer({{"user", user()}});
  // The header is built from device.token before the device is moved into devices_.
  response.with_header("set-cookie", std::string(kCookieName) + "=" + device.token +
                                         "; Path=/; HttpOnly; Secure; SameSite=Lax; Max-Age=2592000");
  devices_.push_back(std::move(device));
  return response;
}

FakeResponse DemoAccount::register_account(const json& body) {
  const std::string email = lower(text(body, "email"));
  // Any text containing '@' passes as an address, and the password length counts bytes.
  if (email.find('@') == std::string::npos) return detail(422, "Некорректная почта");
  if (text(body, "password").size() < 6) return detail(422, "Пароль должен быть не короче 6 символов");
  // The configured address and any address registered before both answer 400.
  if (email == lower(email_) || registered_.count(email))
    return detail(400, "Пользователь с такой почтой уже зарегистрирован");
  registered_.insert(email);
  tell("registered " + email + "; the confirmation letter is not sent in the demo");
  return answer({{"message", "Письмо с подтверждением отправлено"}});
}

FakeResponse DemoAccount::resend_code(const json& body) {
  // Unknown addresses get the same answer, as a real service gives them.
  if (lower(text(body, "email")) == lower(email_)) tell("device code for " + email_ + " again: " + device_code_);
  return answer({{"message", "Код отправлен"}});
}

FakeResponse DemoAccount::logout(const FakeRequest& request) {
  if (const Device* device = signed_in(request)) {
    tell("signed out (device session " + std::to_string(device->id) + " ended)");
    // The token is copied because `device` points into devices_, which erase_if rearranges while
    // comparing.
    const std::string token = device->token;
    std::erase_if(devices_, [&](const Device& d) { return d.token == token; });
  }
  return answer({{"message", "Signed out"}})
      .with_header("set-cookie", std::string(kCookieName) + "=; Path=/; Max-Age=0");
}

FakeResponse DemoAccount::subscription() const {
  // Works on a copy, so reading never changes the stored state. Servers come from the data set
  // unless the state gave its own. With a subscription, a whole-number days_left sets expire_at
  // that many days from the clock's now, so 3 gives now + 72 h. Without one, the connection and
  // expiry fields are removed.
  json out = subscription_;
  const bool has = out.value("has_subscription", false);
  if (!out.contains("servers")) out["servers"] = has ? servers_ : json::array();
  if (has) {
    if (auto days = out.find("days_left"); days != out.end() && days->is_number_integer())
      out["expire_at"] = now_text(std::chrono::hours(24) * days->get<std::int64_t>());
  } else {
    for (const char* key : {"subscription_url", "vless_link", "username", "expire_at", "days_left"}) out.erase(key);
  }
  return answer(out);
}

FakeResponse DemoAccount::sessions(const Device& current) const {
  // Every device session shows the same name and address, taken from this_device_, and its
  // last_seen is always the clock's now.
  auto of_device = [&](const Device& d) {
    return json{{"id", d.id},
                {"device_name", this_device_.value("device_name", "")},
                {"ip_address", this_device_.value("ip_address", "")},
                {"last_seen", now_text()},
                {"created_at", d.created_at},
                {"is_current", d.token == current.token}};
  };
  // The current session comes first, then the data set's other sessions, then the remaining
  // devices signed in here.
  json list = json::array({of_device(current)});
  for (const auto& s : other_sessions_) {
    json row = s;
    row["is_current"] = false;
    list.push_back(std::move(row));
  }
  for (const auto& d : devices_)
    if (d.token != current.token) list.push_back(of_device(d));
  return answer(list);
}

FakeResponse DemoAccount::revoke_session(std::string_view id_text) {
  const auto id = whole_number(id_text);
  if (!id) return detail(404, "Сессия не найдена");
  // Ids of the data set's sessions compare as JSON numbers with the parsed id, so "7" removes an
  // entry with id 7 from either list. Revoking the caller's own device signs it out.
  const auto others = std::erase_if(other_sessions_, [&](const json& s) { return s.value("id", json()) == *id; });
  const auto own = std::erase_if(devices_, [&](const Device& d) { return d.id == *id; });
  if (others + own == 0) return detail(404, "Сессия не найдена");
  tell("device session " + std::to_string(*id) + " revoked");
  return answer(json::object());
}

FakeResponse DemoAccount::create_payment(const json& body) {
  const std::string key = text(body, "plan_key");
  auto plan = std::find_if(plans_.begin(), plans_.end(), [&](const json& p) { return p.value("key", "") == key; });
  if (plan == plans_.end()) return detail(400, "Неизвестный тариф");
  const auto days = (*plan)["days"].get<std::int64_t>();

  // A trial plan takes effect at once, with no payment record, and only while trial_used is false;
  // setting trial_used makes any later trial request fail.
  if (plan->value("trial", false)) {
    if (subscription_.value("trial_used", false)) return detail(400, "Пробный период уже использован");
    subscription_["has_subscription"] = true;
    subscription_["status"] = "trial";
    subscription_["days_left"] = days;
    subscription_["used_traffic_gb"] = 0.0;
    subscription_["trial_used"] = true;
    tell("trial activated: " + std::to_string(days) + " days");
    return answer({{"type", "trial"},
                   {"subscription_url", subscription_.value("subscription_url", "")},
                   {"vless_link", subscription_.value("vless_link", "")}});
  }

  // Other plans get a numbered payment that stays pending until payment_delay_ has passed on the
  // clock; settle_payments then applies it on the next request.
  const std::string id = "demo-pay-" + std::to_string(next_payment_++);
  payments_[id] = Payment{key, days, clock_() + payment_delay_, false};
  tell("payment " + id + " for \"" + key + "\" created; it succeeds in " + std::to_string(payment_delay_.count()) +
       " s");
  return answer({{"type", "redirect"}, {"payment_id", id}, {"confirmation_url", base_url_ + "/checkout/" + id}});
}

FakeResponse DemoAccount::payment_status(const std::string& id) const {
  auto it = payments_.find(id);
  if (it == payments_.end()) return detail(404, "Платёж не найден");
  // The payment's state is as settle_payments left it in handle just before this call.
  return answer({{"status", it->second.succeeded ? "succeeded" : "pending"}, {"plan_key", it->second.plan_key}});
}

void DemoAccount::settle_payments() {
  const auto now = clock_();
  for (auto& [id, payment] : payments_) {
    // Each due payment not yet settled is applied once.
    if (payment.succeeded || now < payment.due) continue;
    payment.succeeded = true;
    const bool had = subscription_.value("has_subscription", false);
    const auto left = subscription_.find("days_left");
    // Days are added to days_left when a subscription with a whole-number days_left exists, and
    // otherwise counted from 0; used traffic is reset only for a new subscription. For example, an
    // active subscription with 5 days left and a 30-day plan gives 35.
    const std::int64_t before = had && left != subscription_.end() && left->is_number_integer() ? left->get<std::int64_t>() : 0;
    subscription_["has_subscription"] = true;
    subscription_["status"] = "active";
    subscription_["days_left"] = before + payment.days;
    if (!had) subscription_["used_traffic_gb"] = 0.0;
    tell("payment " + id + " succeeded: " + std::to_string(payment.days) + " days added, " +
         std::to_string(before + payment.days) + " days left");
  }
}

// The pointer points into devices_ and stays valid only until devices_ next changes.
const DemoAccount::Device* DemoAccount::signed_in(const FakeRequest& request) const {
  const auto token = cookie(request, kCookieName);
  if (!token) return nullptr;
  auto it = std::find_if(devices_.begin(), devices_.end(), [&](const Device& d) { return d.token == *token; });
  return it == devices_.end() ? nullptr : &*it;
}

json DemoAccount::user() const {
  json out = user_;
  // The configured email always replaces any email in the user object.
  out["email"] = email_;
  return out;
}

std::string DemoAccount::now_text(std::chrono::seconds offset) const {
  // The clock's now plus `offset`, written as UTC to whole seconds with a trailing Z.
  const std::time_t t = std::chrono::system_clock::to_time_t(clock_() + offset);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return buffer;
}

void DemoAccount::tell(const std::string& line) const {
  // Without an events callback, the messages are dropped.
  if (events_) events_(line);
}

}  // namespace qv::testing
