// The shell's parts that need no display: deep-link argument rules, permission set,
// policy, page files, built-in commands and event targets.
#include <gtest/gtest.h>

#include <brotli/encode.h>

#include "shell/assets.hpp"
#include "shell/builtin_commands.hpp"
#include "shell/csp.hpp"
#include "shell/deep_link.hpp"
#include "shell/injected_scripts.hpp"
#include "shell/page_server.hpp"
#include "shell/permissions.hpp"

namespace qv::shell {
namespace {

// A deep link is taken only when exactly one argument follows the program path and it begins with
// a listed scheme and a colon. The scheme is matched without regard to case, yet the link keeps
// the case it was given. "quorvanta:x" passes without a "//", while a bare "quorvanta", a space
// anywhere in it, an empty argument or a second argument each give no link.
TEST(DeepLink, OnlyASingleUrlOfTheSchemeBecomesTheCurrentLink) {
  const std::vector<std::string> schemes{"quorvanta"};
  using Links = std::optional<std::vector<std::string>>;
  // An expected value of nullopt means no current link at all, which is different from an empty
  // list.
  struct Case {
    std::vector<std::string> args;
    Links expected;
  } cases[] = {
      {{"/p", "quorvanta://payment/done"}, std::vector<std::string>{"quorvanta://payment/done"}},
      {{"/p", "QUORVANTA://payment/done"}, std::vector<std::string>{"QUORVANTA://payment/done"}},
      {{"/p", "quorvanta:x"}, std::vector<std::string>{"quorvanta:x"}},
      {{"/p"}, std::nullopt},
      {{"/p", "quorvanta://payment/done", "second"}, std::nullopt},
      {{"/p", "https://example.org/"}, std::nullopt},
      {{"/p", "quorvanta"}, std::nullopt},
      {{"/p", "payment/done"}, std::nullopt},
      {{"/p", "quorvanta://pay ment"}, std::nullopt},
      {{"/p", ""}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The last argument names the case, so the case with no extra argument shows up as "/p".
    SCOPED_TRACE(c.args.back());
    EXPECT_EQ(deep_link_from_args(c.args, schemes), c.expected);
  }
}

// A key is allowed only when the window is "main" and the caller is local. Keys must match
// exactly, so a trailing space or an empty command name after the "|" is refused. Some keys of the
// same plugins, such as deep-link register or window set_always_on_top, are left out of the set.
TEST(Permissions, TheSetHoldsTheNinetyFiveKeysForTheLocalMainWindow) {
  const auto& set = PermissionSet::builtin();
  // The builtin set holds exactly 95 rules, so adding or removing a key means changing this count.
  EXPECT_EQ(set.rules().size(), 95u);
  struct Case {
    const char* key;
    const char* window;
    bool local;
    bool allowed;
  } cases[] = {
      {"plugin:event|listen", "main", true, true},
      {"plugin:event|unlisten", "main", true, true},
      {"plugin:deep-link|get_current", "main", true, true},
      {"plugin:opener|open_url", "main", true, true},
      {"plugin:menu|set_as_windows_menu_for_nsapp", "main", true, true},
      {"plugin:window|scene_identifier", "main", true, true},
      {"plugin:event|listen", "other", true, false},
      {"plugin:event|listen", "main", false, false},
      {"plugin:window|set_always_on_top", "main", true, false},
      {"plugin:deep-link|register", "main", true, false},
      {"plugin:deep-link|is_registered", "main", true, false},
      {"plugin:log|log", "main", true, false},
      {"plugin:app|app_show", "main", true, false},
      {"plugin:event|listen ", "main", true, false},
      {"plugin:event|", "main", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.window);
    EXPECT_EQ(set.allows(c.key, c.window, c.local), c.allowed);
  }
}

TEST(Permissions, OpenerScopeAdmitsTheFourSchemesOnly) {
  const auto& set = PermissionSet::builtin();
  for (const char* url : {"https://pay.example/x?y=1", "http://a", "mailto:a@b.c", "tel:+123"})
    EXPECT_TRUE(set.opener_allows(url)) << url;
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "quorvanta://payment/done", "HTTPS://a", "ftp://x"})
    EXPECT_FALSE(set.opener_allows(url)) << url;
}

// When the policy has no script-src, extend_csp appends "script-src 'self'" followed by the
// hashes. When it has one, the hashes are added to the end of that directive and the rest is left
// alone. An empty hash list leaves the policy as it is.
TEST(Policy, HashesGoIntoScriptSources) {
  const std::vector<std::string> hashes{"'sha256-A'", "'sha256-B'"};
  EXPECT_EQ(extend_csp("default-src 'self'; style-src 'self' 'unsafe-inline'", hashes),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; script-src 'self' 'sha256-A' 'sha256-B'");
  EXPECT_EQ(extend_csp("default-src 'self'; script-src 'self' x.example", hashes),
            "default-src 'self'; script-src 'self' x.example 'sha256-A' 'sha256-B'");
  EXPECT_EQ(extend_csp("default-src 'self'", {}), "default-src 'self'");

  // The two injected scripts have their own hashes, in the 53-character hash-source form.
  const auto& injected = injected_script_hashes();
  ASSERT_EQ(injected.size(), 2u);
  for (const auto& h : injected) {
    // The 53 characters are the quoted "'sha256-" (8), the base64 of a 32-byte digest (44) and the
    // closing quote (1).
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_TRUE(h.starts_with("'sha256-")) << h;
  }
  // Each of the two injected scripts must have its own digest, so their sources cannot be the
  // same.
  EXPECT_NE(injected[0], injected[1]);
}

// The output buffer is the encoder's worst-case size plus some slack. On success, `size` is shrunk
// in place to the real length, which is why the string is resized afterwards. A failure is
// recorded by EXPECT_TRUE but does not stop the helper.
std::string compress(const std::string& text) {
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 64, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// The span borrows the string's storage, so each record built from these spans is valid only while
// the local strings it points into are still alive.
std::span<const unsigned char> bytes(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

TEST(PageFiles, LookupIsByExactKeyAndDecodesWhole) {
  const std::string index = compress("<!doctype html><title>x</title>");
  const std::string script = compress(std::string(5000, 'a') + "console.log(1)");
  AssetRecord record;
  record.page.files = {{"/assets/a.js", bytes(script)}, {"/index.html", bytes(index)}};
  // The page entry lists no hashes of its own for "/index.html".
  record.page.page_hashes = {{"/index.html", {}}};

  ASSERT_TRUE(record.find("/index.html"));
  // 5000 'a' characters plus the 14 of "console.log(1)" make 5014 decoded bytes.
  EXPECT_EQ(decode_brotli(record.find("/assets/a.js")->brotli)->size(), 5014u);
  // Lookup is by the exact key. Changes in case, a missing leading slash, a trailing slash, a
  // shortened name or a bare folder prefix all find nothing.
  for (const char* missing : {"/", "/index.htm", "/INDEX.html", "index.html", "/index.html/", "/assets/"})
    EXPECT_EQ(record.find(missing), nullptr) << missing;

  // A damaged or cut stream is no file.
  std::string cut = script.substr(0, script.size() / 2);
  EXPECT_FALSE(decode_brotli(bytes(cut)));
  // A complete stream followed by one extra byte is refused just like a stream cut in half.
  EXPECT_FALSE(decode_brotli(bytes(script + "x")));
}

// Only HTML answers carry a policy. Its script-src gets 'self', then the global hashes, then the
// page's own, as in 'sha256-G' before 'sha256-P'. An unknown key, a stream that fails to decode,
// "/" and "" each give an empty 404 in text/plain. "/" is not mapped to the index page.
TEST(PageFiles, ServePathAnswersFromTheTableAndGivesPagesThePolicy) {
  const std::string index = compress("<!doctype html><title>x</title>");
  const std::string script = compress("export {};");
  const std::string damaged = script.substr(0, script.size() / 2);
  AssetRecord record;
  record.page.files = {
      {"/assets/a.js", bytes(script)}, {"/assets/broken.js", bytes(damaged)}, {"/index.html", bytes(index)}};
  record.page.page_hashes = {{"/index.html", {"'sha256-P'"}}};
  record.global_hashes = {"'sha256-G'"};
  const std::string policy = "default-src 'self'";

  struct Case {
    const char* path;
    unsigned status;
    const char* type;
    const char* body;
    const char* csp;
  } cases[] = {
      {"/index.html", 200, "text/html; charset=utf-8", "<!doctype html><title>x</title>",
       "default-src 'self'; script-src 'self' 'sha256-G' 'sha256-P'"},
      {"/assets/a.js", 200, "text/javascript; charset=utf-8", "export {};", ""},
      {"/assets/no-such-file.js", 404, "text/plain; charset=utf-8", "", ""},
      {"/assets/broken.js", 404, "text/plain; charset=utf-8", "", ""},
      {"/", 404, "text/plain; charset=utf-8", "", ""},
      {"", 404, "text/plain; charset=utf-8", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Each case calls serve_path with the same record and base policy, changing only the path.
    ServedFile file = serve_path(record, policy, c.path);
    EXPECT_EQ(file.status, c.status);
    EXPECT_EQ(file.content_type, c.type);
    EXPECT_EQ(file.body, c.body);
    EXPECT_EQ(file.csp, c.csp);
  }
}

// The type comes from the extension of the last path segment, compared without case, so "LOGO.SVG"
// is SVG. A dot in a folder name, as in "/assets.js/file", counts for nothing, and a path with no
// extension is octet-stream.
TEST(PageFiles, ContentTypeByExtension) {
  struct Case {
    const char* key;
    const char* type;
  } cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/index-W1AEIn7B.js", "text/javascript; charset=utf-8"},
      {"/assets/index-DJkC9pgQ.css", "text/css; charset=utf-8"},
      {"/assets/LOGO.SVG", "image/svg+xml"},
      {"/assets.js/file", "application/octet-stream"},
      {"/noextension", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.key), c.type) << c.key;
}

TEST(PageFiles, TheBuiltPageIsEmbedded) {
  const PageFiles& page = embedded_assets();
  // A build with nothing in dist/ embeds no files, so the test skips rather than fails.
  if (page.files.empty()) GTEST_SKIP() << "no page was built into dist/";
  // The record gets no global hashes, only the page table.
  AssetRecord record{page, {}};
  const EmbeddedFile* index = record.find("/index.html");
  ASSERT_TRUE(index);
  auto html = decode_brotli(index->brotli);
  ASSERT_TRUE(html);
  EXPECT_NE(html->find("<div id=\"root\">"), std::string::npos);
  ASSERT_EQ(page.page_hashes.count("/index.html"), 1u);
  // The built index page must have an entry, and that entry must list no page hashes.
  EXPECT_TRUE(page.page_hashes.at("/index.html").empty());
  for (const auto& file : page.files) EXPECT_TRUE(decode_brotli(file.brotli)) << file.key;
}

// Stores what the responder was given. The count shows whether a command answered exactly once.
struct Answer {
  bool ok = false;
  std::string json;
  int count = 0;
};

InvokeCall make_call(std::string command, Json args, Answer& answer) {
  // The responder's callback writes into `answer` through a reference, so the caller reads the
  // result from `answer` after the handler returns.
  return InvokeCall{std::move(command), std::move(args), "main", std::make_shared<Responder>([&answer](bool ok, std::string json) {
                      answer.ok = ok;
                      answer.json = std::move(json);
                      ++answer.count;
                    })};
}

// The services point at the fixture's own members. Changing `link` or `open_url` inside a test
// therefore changes what the built-in commands see. Scripts that the event hub sends to the page
// are collected in `scripts`.
class Builtins : public ::testing::Test {
 protected:
  Builtins() {
    services.events = &events;
    // Every call goes through the builtin permission set.
    services.permissions = &PermissionSet::builtin();
    services.current_link = &link;
    services.open_url = [this](const std::string& url) -> Expected<void, std::string> {
      opened.push_back(url);
      return {};
    };
    events.set_page([this](const std::string& script) { scripts.push_back(script); });
  }
  // Each built-in must answer once before handle_builtin returns, and the EXPECT on the count
  // checks this for every call.
  Answer call(const std::string& command, Json args) {
    Answer answer;
    auto c = make_call(command, std::move(args), answer);
    handle_builtin(services, c);
    EXPECT_EQ(answer.count, 1) << command;
    return answer;
  }
  EventHub events;
  std::optional<std::vector<std::string>> link;
  std::vector<std::string> opened, scripts;
  // Declared last, so it is built after `events` and `link`, whose addresses the constructor
  // stores in it.
  BuiltinServices services;
};

// listen answers with the new listener's id as JSON, and two listens get different ids. An emit
// runs the handler through a runCallback script that carries the event name, the listener id and
// the payload. emit_to the "main" window reaches the Any listener of "other". After unlisten, an
// emit of that event sends no script.
TEST_F(Builtins, ListenEmitUnlisten) {
  Answer first = call("plugin:event|listen", {{"event", "deep-link://new-url"}, {"target", {{"kind", "Any"}}}, {"handler", 42}});
  ASSERT_TRUE(first.ok) << first.json;
  Answer other = call("plugin:event|listen", {{"event", "other"}, {"target", {{"kind", "Any"}}}, {"handler", 43}});
  EXPECT_NE(first.json, other.json);

  EXPECT_TRUE(call("plugin:event|emit", {{"event", "deep-link://new-url"}, {"payload", {"quorvanta://x"}}}).ok);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0], "window.__QUORVANTA_INTERNALS__.runCallback(42, {\"event\":\"deep-link://new-url\",\"id\":" +
                            first.json + ",\"payload\":[\"quorvanta://x\"]});");

  EXPECT_TRUE(call("plugin:event|emit_to", {{"target", {{"kind", "Window"}, {"label", "main"}}}, {"event", "other"}}).ok);
  EXPECT_EQ(scripts.size(), 2u);

  // The id comes back as JSON text, such as "1", and stoul turns it back into the number that
  // unlisten expects.
  EXPECT_TRUE(call("plugin:event|unlisten", {{"event", "deep-link://new-url"}, {"eventId", std::stoul(first.json)}}).ok);
  call("plugin:event|emit", {{"event", "deep-link://new-url"}});
  EXPECT_EQ(scripts.size(), 2u);
}

// Each refusal is a JSON string in a fixed form that names the argument and the command. A handler
// must fit in a u32, so -1, 4294967296 and 1.5 fail. An array in place of an object reads as a
// missing key. A URL the opener admits by scheme is still refused if it holds a space, a quote or
// a control character.
TEST_F(Builtins, RefusedArguments) {
  struct Case {
    const char* command;
    Json args;
    const char* text;
  } cases[] = {
      {"plugin:event|listen", {{"target", {{"kind", "Any"}}}, {"handler", 1}},
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"plugin:event|listen", {{"event", "bad name!"}, {"target", {{"kind", "Any"}}}, {"handler", 1}},
       "invalid args `event` for command `listen`: invalid value: string \"bad name!\", expected an event name of "
       "letters, digits, `-`, `/`, `:` and `_`"},
      {"plugin:event|listen", {{"event", "e"}, {"target", {{"kind", "Nowhere"}}}, {"handler", 1}},
       "invalid args `target` for command `listen`: invalid value: map, expected an event target"},
      {"plugin:event|listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", -1}},
       "invalid args `handler` for command `listen`: invalid value: integer `-1`, expected u32"},
      {"plugin:event|listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 4294967296}},
       "invalid args `handler` for command `listen`: invalid value: integer `4294967296`, expected u32"},
      {"plugin:event|listen", {{"event", "e"}, {"target", {{"kind", "Any"}}}, {"handler", 1.5}},
       "invalid args `handler` for command `listen`: invalid type: floating point `1.5`, expected u32"},
      {"plugin:event|listen", Json::array(),
       "invalid args `event` for command `listen`: command listen missing required key event"},
      {"plugin:event|unlisten", {{"event", "e"}, {"eventId", "1"}},
       "invalid args `eventId` for command `unlisten`: invalid type: string \"1\", expected u32"},
      {"plugin:event|emit_to", {{"event", "e"}},
       "invalid args `target` for command `emit_to`: command emit_to missing required key target"},
      {"plugin:opener|open_url", {{"url", "file:///etc/passwd"}}, "Not allowed to open url file:///etc/passwd"},
      {"plugin:opener|open_url", {{"url", "ftp://files.example/x"}}, "Not allowed to open url ftp://files.example/x"},
      {"plugin:opener|open_url", {{"url", "https://pay.example/a b"}},
       "Not allowed to open url https://pay.example/a b: the address holds a space, a control character or a quote"},
      {"plugin:opener|open_url", {{"url", "https://pay.example/\"x"}},
       "Not allowed to open url https://pay.example/\"x: the address holds a space, a control character or a quote"},
      {"plugin:opener|open_url", {{"url", "mailto:a@b.example\n"}},
       "Not allowed to open url mailto:a@b.example\n: the address holds a space, a control character or a quote"},
      {"plugin:opener|open_url", {{"url", 5}},
       "invalid args `url` for command `open_url`: invalid type: integer `5`, expected a string"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(write_json(c.args));
    Answer a = call(c.command, c.args);
    EXPECT_FALSE(a.ok);
    // The reject text arrives JSON-encoded, so the expected text is encoded the same way before it
    // is compared.
    EXPECT_EQ(a.json, write_json(Json(c.text)));
  }
  // No refused URL ever reaches the desktop opener.
  EXPECT_TRUE(opened.empty());
}

TEST_F(Builtins, OpenerAndCurrentLink) {
  // With `link` unset the answer is JSON null. Once it is set, the answer is the list of links.
  EXPECT_EQ(call("plugin:deep-link|get_current", Json::object()).json, "null");
  link = std::vector<std::string>{"quorvanta://payment/done"};
  EXPECT_EQ(call("plugin:deep-link|get_current", Json::object()).json, R"(["quorvanta://payment/done"])");

  EXPECT_EQ(call("plugin:opener|open_url", {{"url", "https://pay.example/1"}}).json, "null");
  EXPECT_EQ(opened, std::vector<std::string>{"https://pay.example/1"});

  // The desktop's refusal is the call's error.
  services.open_url = [](const std::string&) -> Expected<void, std::string> {
    return unexpected(std::string("no handler"));
  };
  Answer refused = call("plugin:opener|open_url", {{"url", "tel:+15551234"}});
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.json, R"("Cannot open url tel:+15551234: no handler")");

}

// A key that is in the table but has no handler gets the same "Command … not found" answer as the
// other two keys tried here. One of those, set_always_on_top, is not in the permission set.
TEST_F(Builtins, AllowedButNotOfferedIsNotFound) {
  // The table holds the key without a handler.
  const BuiltinCommand* inner_size = find_builtin_command("plugin:window|inner_size");
  ASSERT_TRUE(inner_size);
  EXPECT_EQ(inner_size->handler, nullptr);
  for (const char* command : {"plugin:window|inner_size", "plugin:app|version", "plugin:window|set_always_on_top"})
    EXPECT_EQ(call(command, Json::object()).json, write_json(Json(std::string("Command ") + command + " not found")));
}

// Window kinds need a string label, and an empty label is accepted. Kind names are matched with
// case kept. A value that is not an object is refused.
TEST(EventTargets, ParseAndWhoHearsWhat) {
  using Kind = EventTarget::Kind;
  struct Parse {
    Json json;
    std::optional<Kind> kind;
  } parses[] = {
      {{{"kind", "Any"}}, Kind::Any},
      {{{"kind", "App"}}, Kind::App},
      {{{"kind", "Window"}, {"label", "main"}}, Kind::Window},
      {{{"kind", "WebviewWindow"}, {"label", ""}}, Kind::WebviewWindow},
      {{{"kind", "Window"}}, std::nullopt},
      {{{"kind", "Window"}, {"label", 5}}, std::nullopt},
      {{{"kind", "any"}}, std::nullopt},
      {{{"kind", "Nowhere"}, {"label", "main"}}, std::nullopt},
      {Json::array({"Any"}), std::nullopt},
  };
  for (const auto& p : parses) {
    SCOPED_TRACE(write_json(p.json));
    auto target = EventTarget::from_json(p.json);
    EXPECT_EQ(target.has_value(), p.kind.has_value());
    if (target && p.kind) {
      EXPECT_EQ(target->kind, *p.kind);
    }
  }

  // The helper dereferences without checking, so it takes only JSON that parses. "AnyLabel" below
  // is given to it this way.
  auto target = [](Json json) { return *EventTarget::from_json(json); };
  const EventTarget any = target({{"kind", "Any"}}), app = target({{"kind", "App"}}),
                    main = target({{"kind", "Window"}, {"label", "main"}});
  // A target of nullopt means sent to everyone. Any on either side matches everything. App matches
  // only App. A labelled listener hears any labelled target with the same label, whatever its
  // kind.
  struct Hear {
    const char* name;
    EventTarget listener;
    std::optional<EventTarget> to;
    bool hears;
  } hears[] = {
      {"sent to all", main, std::nullopt, true},
      {"an Any listener", any, app, true},
      {"sent to Any", app, any, true},
      {"App to App", app, app, true},
      {"App to a window", app, main, false},
      {"a window to App", main, app, false},
      {"the same label, another kind", main, target({{"kind", "AnyLabel"}, {"label", "main"}}), true},
      {"another label", main, target({{"kind", "Window"}, {"label", "other"}}), false},
  };
  for (const auto& h : hears) EXPECT_EQ(h.listener.hears(h.to), h.hears) << h.name;
}

}  // namespace
}  // namespace qv::shell
