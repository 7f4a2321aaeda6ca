#include "web_view.hpp"

#include "page.hpp"

namespace qv::standin {

// A name never put gives `initial`; any stored nonzero BOOL counts as true.
bool Settings::value(const std::string& name, bool initial) const {
  auto it = values_.find(name);
  return it == values_.end() ? initial : it->second != FALSE;
}

HRESULT Settings::get(const char* name, BOOL initial, BOOL* value) const {
  if (value == nullptr) return E_POINTER;
  *value = this->value(name, initial != FALSE) ? TRUE : FALSE;
  return S_OK;
}

HRESULT Settings::put(const char* name, BOOL value) {
  // Each put overwrites the entry and is reported, even when the value does not change.
  values_[name] = value;
  report({{"setting", name}, {"value", value != FALSE}});
  return S_OK;
}

WebView::WebView(HWND parent) : parent_(parent), settings_(make<Settings>()), page_(std::make_unique<Page>(*this)) {}

WebView::~WebView() = default;

// Only the sources are returned, in the order they were added; their ids are dropped.
std::vector<std::string> WebView::document_scripts() const {
  std::vector<std::string> sources;
  for (const auto& [id, source] : scripts_) sources.push_back(source);
  return sources;
}

// With nothing navigated, the getter answers "about:blank".
HRESULT WebView::get_Source(LPWSTR* uri) { return give_text(source.empty() ? "about:blank" : source, uri); }

HRESULT WebView::Navigate(LPCWSTR uri) {
  if (uri == nullptr) return E_POINTER;
  // Held alive until the navigation has run, as the runtime keeps its view.
  Ref<WebView> self = Ref<WebView>::share(this);
  // The URI is converted now, while the caller's string is still valid; the navigation itself runs
  // later from the message loop.
  post_task([self, target = utf8(uri)] { self->page_->navigate(target, false); });
  return S_OK;
}

HRESULT WebView::NavigateToString(LPCWSTR html) {
  if (html == nullptr) return E_POINTER;
  report({{"navigate_to_string", utf8(html)}});
  return S_OK;
}

HRESULT WebView::Reload() {
  // With no source, there is nothing to reload, so S_OK is returned and nothing is queued.
  if (source.empty()) return S_OK;
  Ref<WebView> self = Ref<WebView>::share(this);
  post_task([self] { self->page_->navigate(self->source, false); });
  return S_OK;
}

HRESULT WebView::AddScriptToExecuteOnDocumentCreated(
    LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) {
  if (script == nullptr) return E_POINTER;
  // Ids run "1", "2", and so on, and are never reused after a removal.
  const std::string id = std::to_string(++next_script_);
  scripts_.emplace_back(id, utf8(script));
  report({{"document_script", scripts_.back().second}});
  if (handler != nullptr) {
    auto done = Ref<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler>::share(handler);
    // The handler is called later from the message loop, never inside this call.
    post_task([done, id] { done->Invoke(S_OK, wide(id).c_str()); });
  }
  return S_OK;
}

HRESULT WebView::RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) {
  if (id == nullptr) return E_POINTER;
  // An id that matches nothing still gives S_OK.
  std::erase_if(scripts_, [&](const auto& entry) { return entry.first == utf8(id); });
  return S_OK;
}

HRESULT WebView::ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) {
  if (script == nullptr) return E_POINTER;
  // The script runs before this call returns; only the handler's "null" result is sent later.
  page_->run_script(utf8(script));
  if (handler != nullptr) {
    // Every script the program runs ends in undefined, which reaches it as "null".
    auto done = Ref<ICoreWebView2ExecuteScriptCompletedHandler>::share(handler);
    post_task([done] { done->Invoke(S_OK, L"null"); });
  }
  return S_OK;
}

HRESULT WebView::PostWebMessageAsJson(LPCWSTR json) {
  if (json == nullptr) return E_POINTER;
  auto value = read_json(utf8(json));
  // Text that is not valid JSON is rejected without being reported.
  if (!value) return E_INVALIDARG;
  report({{"posted_json", *value}});
  return S_OK;
}

HRESULT WebView::PostWebMessageAsString(LPCWSTR text) {
  if (text == nullptr) return E_POINTER;
  report({{"posted_string", utf8(text)}});
  return S_OK;
}

HRESULT WebView::AddWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (uri == nullptr) return E_POINTER;
  filters_.push_back({utf8(uri), context});
  report({{"resource_filter", utf8(uri)}, {"context", static_cast<int>(context)}});
  return S_OK;
}

HRESULT WebView::RemoveWebResourceRequestedFilter(const LPCWSTR uri, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) {
  if (uri == nullptr) return E_POINTER;
  // A filter matches only if both the pattern and the context are equal; with no match,
  // E_INVALIDARG is returned.
  const auto removed = std::erase_if(filters_, [&](const Filter& f) { return f.pattern == utf8(uri) && f.context == context; });
  return removed > 0 ? S_OK : E_INVALIDARG;
}

HRESULT Controller::get_IsVisible(BOOL* visible) {
  if (visible == nullptr) return E_POINTER;
  *visible = visible_;
  return S_OK;
}

HRESULT Controller::put_IsVisible(BOOL visible) {
  visible_ = visible;
  report({{"controller_visible", visible != FALSE}});
  return S_OK;
}

HRESULT Controller::get_Bounds(RECT* bounds) {
  if (bounds == nullptr) return E_POINTER;
  *bounds = bounds_;
  return S_OK;
}

HRESULT Controller::put_Bounds(RECT bounds) {
  bounds_ = bounds;
  report({{"controller_bounds", {bounds.left, bounds.top, bounds.right, bounds.bottom}}});
  return S_OK;
}

HRESULT Controller::get_ZoomFactor(double* zoom) {
  if (zoom == nullptr) return E_POINTER;
  *zoom = zoom_;
  return S_OK;
}

HRESULT Controller::put_ZoomFactor(double zoom) {
  // A zoom of 0 or below is rejected, and the old zoom stays in place.
  if (zoom <= 0) return E_INVALIDARG;
  zoom_ = zoom;
  return S_OK;
}

HRESULT Controller::SetBoundsAndZoomFactor(RECT bounds, double zoom) {
  // The zoom is checked first, so with an invalid zoom the bounds stay unchanged and nothing is
  // reported.
  if (FAILED(put_ZoomFactor(zoom))) return E_INVALIDARG;
  return put_Bounds(bounds);
}

HRESULT Controller::MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
  report({{"move_focus", static_cast<int>(reason)}});
  return S_OK;
}

HRESULT Controller::get_ParentWindow(HWND* parent) {
  if (parent == nullptr) return E_POINTER;
  *parent = parent_;
  return S_OK;
}

HRESULT Controller::put_ParentWindow(HWND parent) {
  parent_ = parent;
  return S_OK;
}

HRESULT Controller::Close() {
  // Only the first Close is reported; later calls still succeed.
  if (!closed_) report({{"controller_closed", true}});
  closed_ = true;
  return S_OK;
}

HRESULT Controller::get_CoreWebView2(ICoreWebView2** web_view) {
  if (web_view == nullptr) return E_POINTER;
  // Null once closed, as the runtime documents.
  *web_view = nullptr;
  // After Close, the result is S_OK with a null pointer rather than an error.
  return closed_ ? S_OK : web_view_.give(web_view);
}

HRESULT Controller::get_AllowExternalDrop(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = external_drop_;
  return S_OK;
}

HRESULT Controller::put_AllowExternalDrop(BOOL allow) {
  external_drop_ = allow;
  report({{"allow_external_drop", allow != FALSE}});
  return S_OK;
}

HRESULT Environment::CreateCoreWebView2Controller(HWND parent,
                                                  ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) {
  if (handler == nullptr) return E_POINTER;
  // The parent is checked before anything is reported or queued.
  if (!IsWindow(parent)) return E_INVALIDARG;
  wchar_t title[256] = L"";
  // The title is cut to 255 characters plus the NUL.
  GetWindowTextW(parent, title, 256);
  report({{"controller_for", {{"title", utf8(title)}}}});
  auto done = Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler>::share(handler);
  // The controller is made on the UI thread after this call returns, and `done` keeps the handler
  // alive until then.
  post_task([done, parent] {
    auto controller = make<Controller>(parent);
    done->Invoke(S_OK, controller.get());
  });
  return S_OK;
}

HRESULT Environment::CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                               ICoreWebView2WebResourceResponse** response) {
  if (response == nullptr) return E_POINTER;
  // Null reason or header text becomes an empty string through the LPCWSTR overload of utf8, so a
  // null header block yields no headers.
  return make<Response>(content, status, utf8(reason), parse_header_block(utf8(headers))).give(response);
}

HRESULT Environment::get_BrowserVersionString(LPWSTR* version) { return give_text(kStandInVersion, version); }

}  // namespace qv::standin
