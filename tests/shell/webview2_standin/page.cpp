#include "page.hpp"

#include <cstdio>
#include <memory>
#include <regex>
#include <set>

#include "page_events.hpp"
#include "web_view.hpp"

namespace qv::standin {
namespace {

// "scheme://host" of an absolute address.
std::string origin_of(const std::string& uri) {
  const size_t scheme_end = uri.find("://");
  if (scheme_end == std::string::npos) return {};
  const size_t path = uri.find('/', scheme_end + 3);
  return path == std::string::npos ? uri : uri.substr(0, path);
}

std::string resolve(const std::string& base, const std::string& ref) {
  if (ref.find("://") != std::string::npos) return ref;
  if (ref.starts_with("/")) return origin_of(base) + ref;
  std::string folder = base.substr(0, base.rfind('/') + 1);
  std::string rest = ref;
  if (rest.starts_with("./")) rest.erase(0, 2);
  return folder + rest;
}

// Addresses a file refers to as the page would load them: a document's src and href, a
// script's dynamic imports, a stylesheet's url() (but data: URLs).
std::vector<std::string> references(const std::string& uri, const std::string& body) {
  // The kind of file is judged by its path without query or fragment, so "app.js?v=1" is still
  // read as a script.
  std::string path = uri.substr(0, uri.find_first_of("?#"));
  std::regex pattern;
  // Scripts yield only dynamic imports whose path starts with "/", "./" or "../"; stylesheets
  // yield url() with or without quotes; any other file yields double-quoted src and href values.
  if (path.ends_with(".js")) pattern = std::regex(R"re(import\(\s*["'`](\.{0,2}/[^"'`]+)["'`]\s*\))re");
  else if (path.ends_with(".css")) pattern = std::regex(R"re(url\(\s*["']?([^"')]+)["']?\s*\))re");
  else pattern = std::regex(R"re((?:src|href)\s*=\s*"([^"]+)")re");
  std::vector<std::string> found;
  // Group 1 of each match is the address; data: URLs are skipped and the rest are resolved against
  // the file's own address.
  for (std::sregex_iterator it(body.begin(), body.end(), pattern), end; it != end; ++it) {
    const std::string ref = (*it)[1];
    if (!ref.starts_with("data:")) found.push_back(resolve(uri, ref));
  }
  return found;
}

// A resource filter's pattern: '*' stands for any run of characters, '?' for one.
bool matches(std::string_view pattern, std::string_view uri) {
  size_t p = 0, u = 0, star = std::string_view::npos, resume = 0;
  while (u < uri.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == uri[u])) {
      ++p, ++u;
    } else if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = u;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      u = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Request 3 is saved as "body-3.bin".
std::string body_file_name(int n) { return "body-" + std::to_string(n) + ".bin"; }

// If the file cannot be opened the body is not written and nothing is reported; the unique_ptr
// closes an opened file on every path.
void save(const std::wstring& path, const std::string& bytes) {
  const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen(path.c_str(), L"wb"), fclose);
  if (file) std::fwrite(bytes.data(), 1, bytes.size(), file.get());
}

const char* context_name(COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  switch (context) {
    case COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT: return "document";
    case COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET: return "stylesheet";
    case COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT: return "script";
    case COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH: return "fetch";
    default: return "other";
  }
}

// Another program's window put in front of the program's, as a user's other work would be.
void cover(HWND window) {
  struct Destroy {
    void operator()(HWND w) const { DestroyWindow(w); }
  };
  // Created on the first call only, with the size and place the program's window had then, and
  // reused for the rest of the process.
  static std::unique_ptr<std::remove_pointer_t<HWND>, Destroy> other;
  if (!other) {
    WNDCLASSW type{};
    type.lpfnWndProc = DefWindowProcW;
    type.hInstance = GetModuleHandleW(nullptr);
    type.lpszClassName = L"QvStandInCover";
    RegisterClassW(&type);
    RECT area{};
    GetWindowRect(window, &area);
    other.reset(CreateWindowExW(0, type.lpszClassName, L"Other window", WS_OVERLAPPEDWINDOW, area.left, area.top,
                                area.right - area.left, area.bottom - area.top, nullptr, nullptr, type.hInstance,
                                nullptr));
  }
  // Shown and brought to the front on every call, so a later "cover" step covers the window again.
  ShowWindow(other.get(), SW_SHOWNORMAL);
  SetForegroundWindow(other.get());
}

// Judged on the whole address, so anything not ending in ".js" or ".css" is OTHER.
COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_of(const std::string& uri) {
  if (uri.ends_with(".js")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_SCRIPT;
  if (uri.ends_with(".css")) return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_STYLESHEET;
  return COREWEBVIEW2_WEB_RESOURCE_CONTEXT_OTHER;
}

}  // namespace

// The third group is a JSON string literal that is read twice: once to unescape it, then its text
// as JSON. A script of the matched form with 7, true and "{\"a\":1}" gives
// {"answer":7,"ok":true,"value":{"a":1}}; text that is not JSON becomes a string value prefixed
// with "unreadable: ".
Json parse_answer_script(const std::string& script) {
  static const std::regex form(R"re(^window\.__QUORVANTA_INTERNALS__\.answer\((\d+), (true|false), ("(?:[^"\\]|\\.)*")\);$)re");
  std::smatch m;
  if (!std::regex_match(script, m, form)) return nullptr;
  auto literal = read_json(m[3].str());
  if (!literal || !literal->is_string()) return nullptr;
  auto value = read_json(literal->get<std::string>());
  return Json{{"answer", std::stoull(m[1].str())},
              {"ok", m[2].str() == "true"},
              {"value", value ? *value : Json("unreadable: " + literal->get<std::string>())}};
}

void Page::request(const std::string& uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                   std::function<void(const Served&)> done) {
  // A filter applies when its context is ALL or equals this request's context and its pattern
  // matches; several matching filters count the same as one.
  bool filtered = false;
  for (const auto& filter : view_.filters())
    if ((filter.context == COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL || filter.context == context) &&
        matches(filter.pattern, uri))
      filtered = true;
  // Every request gets the next number, answered or not, so two requests of this page never share
  // a body file.
  const int n = ++bodies_;
  // Runs either right here, when nothing answers, or once the arguments finish, which may be after
  // a deferral; it saves and reports before handing the answer on.
  auto finished = [this, uri, context, filtered, n, done = std::move(done)](Served served) {
    Json headers = Json::array();
    for (const auto& [name, value] : served.headers) headers.push_back({name, value});
    save(work_folder() + L"\\" + wide(body_file_name(n)), served.body);
    report({{"resource", uri},
            {"context", context_name(context)},
            {"filtered", filtered},
            {"answered", served.answered},
            {"status", served.status},
            {"reason", served.reason},
            {"headers", headers},
            {"body_file", body_file_name(n)},
            {"size", served.body.size()}});
    done(served);
  };
  // Without a matching filter the runtime would go to the network; here nothing answers.
  if (!filtered || view_.resource_requested.empty()) {
    finished(Served{});
    return;
  }
  auto args = make<ResourceRequestedArgs>(make<Request>(uri, "GET", HeaderList{{"Accept", "*/*"}}), context,
                                          std::move(finished));
  view_.resource_requested.fire(static_cast<ICoreWebView2*>(&view_), args.get());
  // Called after every handler has returned; if none took a deferral the response is read now,
  // otherwise on Complete.
  args->handlers_returned();
}

void Page::navigate(const std::string& uri, bool user_initiated) {
  // Navigation ids start at 1, and all the arguments of one navigation carry the same id.
  const UINT64 id = ++navigations_;
  auto starting = make<NavigationStartingArgs>(uri, user_initiated, id);
  view_.navigation_starting.fire(static_cast<ICoreWebView2*>(&view_), starting.get());
  report({{"navigation", uri}, {"user_initiated", user_initiated}, {"cancelled", starting->cancelled()}});
  // A cancelled navigation requests nothing and leaves the view's source as it was.
  if (starting->cancelled()) return;

  // Set before the document is requested, so steps and handlers see the new address as the page's
  // source.
  view_.source = uri;
  // The order is document answer, ContentLoading, every reference, NavigationCompleted, then the
  // steps; success means the document came back with status 200.
  request(uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT, [this, uri, id](const Served& document) {
    auto loading = make<ContentLoadingArgs>(id);
    view_.content_loading.fire(static_cast<ICoreWebView2*>(&view_), loading.get());
    load_references(uri, document, [this, uri, id, ok = document.status == 200] {
      auto completed = make<NavigationCompletedArgs>(ok, id);
      view_.navigation_completed.fire(static_cast<ICoreWebView2*>(&view_), completed.get());
      report({{"loaded", uri}, {"document_scripts", view_.document_scripts().size()}});
      start_steps();
    });
  });
}

// Requests what `served` refers to, and what those refer to, each address once; `done`
// runs when every answer is in.
void Page::load_references(const std::string& uri, const Served& served, std::function<void()> done) {
  // Shared by every callback of one walk: seen holds addresses already asked for, outstanding
  // counts answers not yet in.
  struct Walk {
    std::set<std::string> seen;
    int outstanding = 0;
    std::function<void()> done;
  };
  auto walk = std::make_shared<Walk>();
  walk->seen.insert(uri);
  walk->done = std::move(done);
  // The visitor holds itself through the shared pointer so nested callbacks can call it again; it
  // is reset once the walk ends.
  auto visit = std::make_shared<std::function<void(const std::string&, const Served&)>>();
  *visit = [this, walk, visit](const std::string& from, const Served& answer) {
    if (answer.status == 200)
      for (const auto& ref : references(from, answer.body)) {
        // insert returns false for an address already asked for, so a file referred to twice, or a
        // cycle of imports, is requested once.
        if (!walk->seen.insert(ref).second) continue;
        ++walk->outstanding;
        request(ref, context_of(ref), [walk, visit, ref](const Served& got) {
          (*visit)(ref, got);
          if (--walk->outstanding == 0) {
            walk->done();
            *visit = nullptr;  // breaks the cycle
          }
        });
      }
  };
  // An unfiltered request finishes inside request itself, so without this extra count outstanding
  // could reach 0, and done run, while the first visit is still issuing requests.
  ++walk->outstanding;
  (*visit)(uri, served);
  if (--walk->outstanding == 0) {
    walk->done();
    *visit = nullptr;
  }
}

// Answers to the program's calls are reported parsed; any other script is reported as its text.
void Page::run_script(const std::string& script) {
  Json answer = parse_answer_script(script);
  report(answer.is_null() ? Json{{"script", script}} : answer);
}

void Page::post(const std::string& message, bool as_json, const std::string& source) {
  auto args = make<WebMessageArgs>(source, message, as_json);
  view_.message_received.fire(static_cast<ICoreWebView2*>(&view_), args.get());
}

void Page::start_steps() {
  // Started at most once per page, and never without a work folder, since that is where
  // steps.jsonl is read.
  if (steps_started_ || work_folder().empty()) return;
  steps_started_ = true;
  // The timer lives as long as the process, so it keeps the view (and with it this page)
  // alive after the program has let it go.
  every(25, [view = Ref<WebView>::share(&view_), this] { poll_steps(); });
}

void Page::poll_steps() {
  // The file is opened anew on every poll; if it is missing or the seek to the bytes already read
  // fails, this poll does nothing.
  const std::unique_ptr<FILE, int (*)(FILE*)> file(_wfopen((work_folder() + L"\\steps.jsonl").c_str(), L"rb"), fclose);
  if (!file || _fseeki64(file.get(), static_cast<long long>(steps_read_), SEEK_SET) != 0) return;
  char buffer[4096];
  std::string text;
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) text.append(buffer, got);
  // Bytes are counted as read even when their line is unfinished: after reading a full line plus
  // the start of the next, one step runs and the start is kept in partial_line_ until the rest
  // arrives.
  steps_read_ += text.size();
  partial_line_ += text;
  // Only lines ended by a line break count: the test may be writing the next one.
  for (size_t end; (end = partial_line_.find('\n')) != std::string::npos;) {
    const std::string line = partial_line_.substr(0, end);
    partial_line_.erase(0, end + 1);
    auto step = read_json(line);
    // A line that is not a JSON object is reported with its index and reason and still uses up an
    // index.
    if (!step || !step->is_object()) {
      report({{"bad_step", step_index_++}, {"error", step ? "not an object" : step.error()}});
      continue;
    }
    // A step without a known action reports bad_step and then step_done under the same index.
    run_step(*step);
    report({{"step_done", step_index_++}});
  }
}

void Page::run_step(const Json& step) {
  // Without "source" a message comes from the address the view now shows.
  const std::string source = step.value("source", view_.source);
  // Keys are tried in this order and the first present one wins; "post" needs a string,
  // "post_json" takes any JSON value.
  if (const Json* text = find_member(step, "post"); text != nullptr && text->is_string()) {
    post(text->get<std::string>(), false, source);
  } else if (const Json* value = find_member(step, "post_json"); value != nullptr) {
    post(write_json(*value), true, source);
  } else if (const Json* uri = find_member(step, "request"); uri != nullptr && uri->is_string()) {
    // A fetch whose answer is only reported, never used by the page.
    request(uri->get<std::string>(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_FETCH, [](const Served&) {});
  } else if (const Json* target = find_member(step, "navigate"); target != nullptr && target->is_string()) {
    // Counted as user-initiated, as a dropped file or a link would be.
    navigate(target->get<std::string>(), true);
  } else if (const Json* target = find_member(step, "open_window"); target != nullptr && target->is_string()) {
    auto args = make<NewWindowArgs>(target->get<std::string>());
    view_.new_window_requested.fire(static_cast<ICoreWebView2*>(&view_), args.get());
    // Reports whether any handler marked it handled or gave it a web view of its own.
    report({{"new_window", target->get<std::string>()},
            {"handled", args->handled()},
            {"given_window", args->given_window()}});
  } else if (const Json* action = find_member(step, "window"); action != nullptr && action->is_string()) {
    const HWND window = view_.parent();
    const std::string what = action->get<std::string>();
    if (what == "minimize") {
      ShowWindow(window, SW_MINIMIZE);
    } else if (what == "cover") {
      cover(window);
    } else if (what == "close") {
      // Posted, not sent, so the program handles the close after this step has returned.
      PostMessageW(window, WM_SYSCOMMAND, SC_CLOSE, 0);
    } else if (what == "end_session") {
      // As Windows logs the user off: asked first, then told; the program may end while
      // it handles the second, so that one is posted.
      const LRESULT agreed = SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF);
      // The program agreed if its window procedure returned nonzero.
      report({{"query_end_session", agreed != FALSE}});
      PostMessageW(window, WM_ENDSESSION, agreed != FALSE, ENDSESSION_LOGOFF);
    } else {
      // Any other action, such as "state", reports the window's state.
      RECT client{};
      GetClientRect(window, &client);
      wchar_t title[256] = L"";
      GetWindowTextW(window, title, 256);
      const LONG style = GetWindowLongW(window, GWL_STYLE);
      report({{"window_state",
               {{"iconic", IsIconic(window) != FALSE},
                {"visible", IsWindowVisible(window) != FALSE},
                {"foreground", GetForegroundWindow() == window},
                {"title", utf8(title)},
                {"client", {client.right - client.left, client.bottom - client.top}},
                {"dpi", GetDpiForWindow(window)},
                {"sizable", (style & WS_THICKFRAME) != 0},
                {"maximizable", (style & WS_MAXIMIZEBOX) != 0}}}});
    }
  } else {
    // Reached by an object with none of the known keys, or a known key of the wrong type.
    report({{"bad_step", step_index_}, {"error", "no action"}});
  }
}

}  // namespace qv::standin
