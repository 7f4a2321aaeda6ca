// The command bridge without a display: messages and answer scripts, routing and the
// permission set, calls held until the setup hook returned, answers by call id, once,
// from any thread, and only to the document that made the call.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <thread>

#include "fake_web_host.hpp"
#include "shell/bridge.hpp"
#include "shell/bridge_message.hpp"
#include "shell/page_server.hpp"

namespace qv::shell {
namespace {

// An address of the page's own origin (its form differs between the web engines).
std::string page(const std::string& rest) { return std::string(kPageOrigin) + rest; }

using testing::FakeWebHost;
using testing::FakeWebWindow;

// A missing args becomes an empty object, any JSON value is kept as args, and ids up to
// 9007199254740991, the largest integer a JavaScript number holds exactly, are accepted.
TEST(BridgeMessage, ParseTakesTheIdTheCommandAndTheArguments) {
  auto parsed = parse_bridge_message(R"({"id":7,"cmd":"login","args":{"email":"a","password":""}})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->id, 7u);
  EXPECT_EQ(parsed->call.command, "login");
  EXPECT_EQ(parsed->call.args, Json({{"email", "a"}, {"password", ""}}));
  EXPECT_EQ(parse_bridge_message(R"({"id":0,"cmd":"vpn_status"})")->call.args, Json::object());
  EXPECT_EQ(parse_bridge_message(R"({"id":1,"cmd":"x","args":[1]})")->call.args, Json::array({1}));
  EXPECT_EQ(parse_bridge_message(R"({"id":9007199254740991,"cmd":"x"})")->id, 9007199254740991u);

  // Malformed: refused under its id when it has a usable one, else not answerable.
  using Id = std::optional<std::uint64_t>;
  // The error carries the id to answer under: a non-negative integer in range counts even when cmd
  // is missing or not a string, while a wrong or absent id, a non-object and broken text give no
  // id.
  struct Case {
    const char* text;
    Id id;
  } cases[] = {
      {R"({"id":3})", 3},
      {R"({"id":3,"cmd":5})", 3},
      {R"({"id":3,"cmd":null,"args":{}})", 3},
      {R"({"cmd":"x"})", std::nullopt},
      {R"({"id":-1,"cmd":"x"})", std::nullopt},
      {R"({"id":1.5,"cmd":"x"})", std::nullopt},
      {R"({"id":"1","cmd":"x"})", std::nullopt},
      {R"({"id":9007199254740992,"cmd":"x"})", std::nullopt},
      {R"([1,"x"])", std::nullopt},
      {R"({"id":1,"cmd":"x")", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    auto bad = parse_bridge_message(c.text);
    ASSERT_FALSE(bad) << c.text;
    EXPECT_EQ(bad.error(), c.id) << c.text;
  }
}

TEST(BridgeMessage, LeadingIdIsReadOnlyInThePageScriptsOwnForm) {
  using Id = std::optional<std::uint64_t>;
  // leading_call_id reads only the exact prefix {"id": then digits then a comma or closing brace;
  // a space, a sign, an id key that is not first, trailing letters, a missing terminator or a
  // value past 2^53 - 1 all give nothing.
  struct Case {
    const char* text;
    Id id;
  } cases[] = {
      {R"({"id":12,"cmd":"x","args":{}})", 12},
      {R"({"id":12})", 12},
      {R"({"id":0,)", 0},
      {R"({"id":)", std::nullopt},
      {R"({"id":12x,)", std::nullopt},
      {R"({"id": 12,)", std::nullopt},
      {R"({"id":-1,)", std::nullopt},
      {R"({"id":12)", std::nullopt},
      {R"({"cmd":"x","id":1})", std::nullopt},
      {R"({"id":9007199254740992,)", std::nullopt},
      {R"({"id":99999999999999999999999,)", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_call_id(c.text), c.id) << c.text;
}

// The value text is embedded as a JavaScript string literal rather than as code, so the page
// parses it itself; empty text becomes "null".
TEST(BridgeMessage, AnswerScriptHandsTheValueOverAsText) {
  EXPECT_EQ(answer_script(7, true, "null"), R"(window.__QUORVANTA_INTERNALS__.answer(7, true, "null");)");
  EXPECT_EQ(answer_script(8, false, R"({"Api":"x"})"),
            R"(window.__QUORVANTA_INTERNALS__.answer(8, false, "{\"Api\":\"x\"}");)");
  EXPECT_EQ(answer_script(9, true, ""), R"(window.__QUORVANTA_INTERNALS__.answer(9, true, "null");)");
  // Line breaks and quotes inside the value cannot end the script's string.
  EXPECT_EQ(answer_script(1, true, "\"a\\n\u2028\""),
            "window.__QUORVANTA_INTERNALS__.answer(1, true, \"\\\"a\\\\n\u2028\\\"\");");
}

// A URL is local only when it is the origin itself or the origin followed by a slash; a longer
// host, a port, or the origin inside another URL's path is not.
TEST(LocalPage, OnlyTheOriginItselfOrItsPaths) {
  struct Case {
    std::string url;
    bool local;
  } cases[] = {
      {page("/index.html"), true},
      {page("/"), true},
      {page(""), true},
      {page(".example/index.html"), false},
      {page("x/"), false},
      {page(":8080/"), false},
      {"https://localhost/index.html", false},
      {std::string("https://example.org/") + page("/"), false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_page(c.url, kPageOrigin), c.local) << c.url;
}

// One answer decoded from a script: the call id, whether it resolved, and the value parsed from
// the string literal.
struct Answer {
  std::uint64_t id;
  bool ok;
  Json value;
};

// The answers in the scripts the bridge ran in the page, in order.
std::vector<Answer> answers_in(const std::vector<std::string>& scripts) {
  // Matches the exact form answer_script writes; group 3 is the quoted literal with its quotes.
  static const std::regex kAnswer(R"(^window\.__QUORVANTA_INTERNALS__\.answer\((\d+), (true|false), (".*")\);$)");
  std::vector<Answer> answers;
  for (const auto& script : scripts) {
    std::smatch m;
    if (!std::regex_match(script, m, kAnswer)) {
      ADD_FAILURE() << "not an answer: " << script;
      continue;
    }
    // Two reads: the first turns the JavaScript string literal into its text, the second parses
    // that text as JSON; a failed first read is passed on as the failure.
    auto text = read_json(m[3].str());
    auto value = text ? read_json(text->get<std::string>()) : text;
    EXPECT_TRUE(value) << script;
    // A script whose value does not parse still yields an answer, with a null value, after the
    // EXPECT has flagged it.
    answers.push_back(Answer{std::stoull(m[1].str()), m[2] == "true", value ? *value : Json()});
  }
  return answers;
}

std::string message(std::uint64_t id, const std::string& command, Json args = Json::object()) {
  // As the page's script writes it: the id first.
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":" + write_json(Json(command)) + ",\"args\":" + write_json(args) +
         "}";
}

// The rejection text the bridge gives when the permission set does not grant a command to a window
// label.
std::string refusal(const std::string& command, const std::string& window) {
  return command + " not allowed on window \"" + window + "\": the permission set does not grant it";
}

class BridgeTest : public ::testing::Test {
 protected:
  // Every bridge shares one host, window and set of services; the command handler only records
  // each call, so tests answer through the call's responder.
  BridgeTest() {
    services.events = &events;
    services.permissions = &PermissionSet::builtin();
    services.current_link = &link;
    services.open_url = [](const std::string&) {};
    // The fixture's bridge is labelled main and is not yet opened, so its calls are held.
    bridge = make_bridge("main");
  }

  std::unique_ptr<Bridge> make_bridge(const std::string& label) {
    return std::make_unique<Bridge>(
        host, window, services, [this](InvokeCall call) { handled.push_back(std::move(call)); }, kPageOrigin, label);
  }

  // What the page has been answered so far.
  std::vector<Answer> answers() {
    // Answers may be posted to the host rather than run at once, so posted work runs before the
    // evaluated scripts are read.
    host.run_posted();
    return answers_in(window.evaluated);
  }

  FakeWebHost host;
  FakeWebWindow window;
  EventHub events;
  // current_link points here and stays empty; get_current is answered with null in
  // CallsWaitUntilOpenThenRunInOrder.
  std::optional<std::vector<std::string>> link;
  BuiltinServices services;
  std::vector<InvokeCall> handled;  // the calls given to the command handler
  std::unique_ptr<Bridge> bridge;
};

// Each case builds a fresh bridge for its label on a page URL, opens it and sends one call; own
// commands go to the handler, which answers later, while built-in commands and refusals are
// answered by the bridge itself.
TEST_F(BridgeTest, RoutesByPageWindowAndPermissionSet) {
  struct Case {
    const char* name;
    std::string url;
    const char* window;
    const char* command;
    Json args;
    bool to_handler;
    std::optional<Json> refused;  // the rejection; nothing when fulfilled or handled
  } cases[] = {
      {"own command", page("/index.html"), "main", "vpn_status", Json::object(), true, std::nullopt},
      {"own command, any name", page("/index.html"), "main", "Vpn_status", Json::object(), true,
       std::nullopt},
      {"own command from another window", page("/index.html"), "other", "vpn_status", Json::object(), true,
       std::nullopt},
      {"own command from a remote page", "https://example.org/", "main", "vpn_status", Json::object(), false,
       Json(refusal("vpn_status", "main"))},
      {"own command from a look-alike origin", page(".example/"), "main", "login", Json::object(), false,
       Json(refusal("login", "main"))},
      {"allowed built-in", page("/index.html"), "main", "plugin:event|listen",
       Json{{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1}}, false, std::nullopt},
      {"allowed built-in, refused argument", page("/index.html"), "main", "plugin:event|unlisten",
       Json::object(), false,
       Json("invalid args `event` for command `unlisten`: command unlisten missing required key event")},
      {"allowed, not offered", page("/index.html"), "main", "plugin:window|inner_size", Json::object(),
       false, Json("Command plugin:window|inner_size not found")},
      {"not in the set", page("/index.html"), "main", "plugin:window|set_always_on_top", Json::object(),
       false, Json(refusal("plugin:window|set_always_on_top", "main"))},
      {"deep-link register", page("/index.html"), "main", "plugin:deep-link|register", Json::object(), false,
       Json(refusal("plugin:deep-link|register", "main"))},
      {"log", page("/index.html"), "main", "plugin:log|log", Json::object(), false,
       Json(refusal("plugin:log|log", "main"))},
      {"allowed built-in from another window", page("/index.html"), "other", "plugin:event|listen",
       Json::object(), false, Json(refusal("plugin:event|listen", "other"))},
      {"allowed built-in from a remote page", "https://example.org/", "main", "plugin:event|listen", Json::object(),
       false, Json(refusal("plugin:event|listen", "main"))},
      {"before the first load", "", "main", "vpn_status", Json::object(), false, Json(refusal("vpn_status", "main"))},
  };
  // Ids start at 101 and rise per case, so each answer can be matched to its own call.
  std::uint64_t id = 100;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    window.page_url = c.url;
    window.evaluated.clear();
    handled.clear();
    auto tested = make_bridge(c.window);
    // Opened before the call, so the call is routed at once rather than held.
    tested->open();
    tested->receive(message(++id, c.command, c.args));

    // A routed call must reach the handler with its window label, and nothing is answered yet.
    if (c.to_handler) {
      ASSERT_EQ(handled.size(), 1u);
      EXPECT_EQ(handled[0].command, c.command);
      EXPECT_EQ(handled[0].window_label, c.window);
      EXPECT_TRUE(answers().empty()) << "the handler answers it";
      continue;
    }
    EXPECT_TRUE(handled.empty());
    auto given = answers();
    ASSERT_EQ(given.size(), 1u);
    EXPECT_EQ(given[0].id, id);
    // ok is true exactly when no rejection is expected, as for the accepted event listen.
    EXPECT_EQ(given[0].ok, !c.refused.has_value()) << given[0].value;
    if (c.refused) {
      EXPECT_EQ(given[0].value, *c.refused);
    }
  }
}

// Calls before open are held; on open the held own commands run in arrival order, while the
// built-in get_current is answered by the bridge directly and never reaches the handler.
TEST_F(BridgeTest, CallsWaitUntilOpenThenRunInOrder) {
  bridge->receive(message(1, "try_resume_session"));
  bridge->receive(message(2, "plugin:deep-link|get_current"));
  bridge->receive(message(3, "vpn_status"));
  EXPECT_TRUE(handled.empty());
  EXPECT_TRUE(answers().empty());

  bridge->open();
  ASSERT_EQ(handled.size(), 2u);
  EXPECT_EQ(handled[0].command, "try_resume_session");
  EXPECT_EQ(handled[1].command, "vpn_status");
  auto given = answers();
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].id, 2u);
  EXPECT_EQ(given[0].value, Json(nullptr));

  // Once open, a call goes through at once.
  bridge->receive(message(4, "get_plans"));
  EXPECT_EQ(handled.size(), 3u);
}

// With kMaxHeldCalls + 2 calls before open, the first kMaxHeldCalls are held and the last two are
// refused at once, so opening hands exactly kMaxHeldCalls to the handler.
TEST_F(BridgeTest, HeldCallsHaveALimit) {
  for (std::uint64_t id = 1; id <= kMaxHeldCalls + 2; ++id) bridge->receive(message(id, "vpn_status"));
  auto refused = answers();
  ASSERT_EQ(refused.size(), 2u);
  EXPECT_EQ(refused[0].id, kMaxHeldCalls + 1);
  EXPECT_EQ(refused[0].value, Json("too many calls before the application is ready"));
  bridge->open();
  EXPECT_EQ(handled.size(), kMaxHeldCalls);
}

// Answers appear in the order the responders are used, not by id; a second resolve or reject for
// the same call is ignored, and empty text resolves to null.
TEST_F(BridgeTest, EachCallIsAnsweredOnceByItsId) {
  bridge->open();
  for (std::uint64_t id : {5, 6, 7}) bridge->receive(message(id, "vpn_status"));
  ASSERT_EQ(handled.size(), 3u);
  // Out of order, and each answered twice: only the first answer counts.
  handled[2].responder->resolve(R"({"n":7})");
  handled[0].responder->reject(R"({"Api":"five"})");
  handled[2].responder->resolve(R"({"n":70})");
  handled[1].responder->resolve("");
  handled[0].responder->resolve("5");
  auto given = answers();
  ASSERT_EQ(given.size(), 3u);
  EXPECT_EQ(given[0].id, 7u);
  EXPECT_EQ(given[0].value, Json({{"n", 7}}));
  EXPECT_EQ(given[1].id, 5u);
  EXPECT_FALSE(given[1].ok);
  EXPECT_EQ(given[1].value, Json({{"Api", "five"}}));
  EXPECT_EQ(given[2].id, 6u);
  EXPECT_EQ(given[2].value, Json(nullptr));
}

// Each responder is used from its own thread; the resulting scripts must still be evaluated on the
// UI thread, which the fake window counts in evaluated_off_ui_thread.
TEST_F(BridgeTest, AnswersFromWorkerThreadsReachThePageOnTheUiThread) {
  bridge->open();
  constexpr int kCalls = 64;
  for (int i = 1; i <= kCalls; ++i) bridge->receive(message(i, "test_echo", {{"value", i}}));
  ASSERT_EQ(handled.size(), static_cast<size_t>(kCalls));

  std::vector<std::thread> workers;
  for (auto& call : handled)
    workers.emplace_back([responder = call.responder, value = call.args["value"].get<int>()] {
      responder->resolve(std::to_string(value * 10));
    });
  // The UI thread keeps running what is posted while the workers answer.
  while (std::any_of(workers.begin(), workers.end(), [](std::thread& t) { return t.joinable(); })) {
    host.run_posted();
    for (auto& worker : workers)
      if (worker.joinable()) worker.join();
  }
  auto given = answers();
  ASSERT_EQ(given.size(), static_cast<size_t>(kCalls));
  std::map<std::uint64_t, Json> by_id;
  // Collecting by id catches a call answered twice; each call must hold ten times its value, 640
  // for call 64.
  for (const auto& a : given) EXPECT_TRUE(by_id.emplace(a.id, a.value).second) << "answered twice: " << a.id;
  for (int i = 1; i <= kCalls; ++i) EXPECT_EQ(by_id[i], Json(i * 10)) << i;
  EXPECT_EQ(window.evaluated_off_ui_thread, 0);
}

// A message without cmd but with a usable id is refused under that id, one with no id or no JSON
// gets no answer, and of the two oversized messages only the one whose id comes first is refused,
// under id 2 with its size in the text.
TEST_F(BridgeTest, MalformedAndOversizedMessages) {
  bridge->open();
  // Arguments of exactly the limit make each whole message larger than kMaxBridgeMessageBytes.
  const std::string big_args(kMaxBridgeMessageBytes, 'x');
  bridge->receive(R"({"id":1})");
  bridge->receive(R"({"cmd":"vpn_status"})");
  bridge->receive("not json");
  const std::string oversized = R"({"id":2,"cmd":"resend_code","args":{"email":")" + big_args + "\"}}";
  bridge->receive(oversized);
  bridge->receive(R"({"cmd":"resend_code","id":3,"args":{"email":")" + big_args + "\"}}");
  EXPECT_TRUE(handled.empty());
  auto given = answers();
  ASSERT_EQ(given.size(), 2u);
  EXPECT_EQ(given[0].id, 1u);
  EXPECT_EQ(given[0].value, Json("malformed bridge message"));
  EXPECT_EQ(given[1].id, 2u);
  EXPECT_FALSE(given[1].ok);
  EXPECT_EQ(given[1].value,
            Json("bridge message of " + std::to_string(oversized.size()) +
                 " bytes refused: the limit is 1048576 bytes"));

  // Just under the limit is read as usual.
  bridge->receive(message(4, "resend_code", {{"email", std::string(kMaxBridgeMessageBytes - 100, 'x')}}));
  // An email 100 bytes under the limit plus the message's framing still fits, so the call reaches
  // the handler.
  EXPECT_EQ(handled.size(), 1u);
}

// page_started marks a new document; both calls use id 1, yet only the answer to the call made
// after it reaches the page.
TEST_F(BridgeTest, AnswersForAReplacedPageAreDropped) {
  bridge->open();
  bridge->receive(message(1, "vpn_status"));
  bridge->page_started();
  bridge->receive(message(1, "get_plans"));
  ASSERT_EQ(handled.size(), 2u);
  handled[0].responder->resolve(R"("old page")");
  handled[1].responder->resolve(R"("new page")");
  auto given = answers();
  ASSERT_EQ(given.size(), 1u);
  EXPECT_EQ(given[0].value, Json("new page"));
}

// A responder can outlive its bridge; resolving it afterwards posts nothing to the page.
TEST_F(BridgeTest, AnAnswerAfterTheBridgeWentReachesNothing) {
  bridge->open();
  bridge->receive(message(1, "vpn_status"));
  ASSERT_EQ(handled.size(), 1u);
  bridge.reset();
  handled[0].responder->resolve("null");
  EXPECT_TRUE(answers().empty());
}

}  // namespace
}  // namespace qv::shell
