#pragma once
// The environment, the controller, the web view and its settings: what a program reaches
// from CreateCoreWebView2EnvironmentWithOptions. Everything runs on the UI thread.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "resources.hpp"
#include "support.hpp"
#include "unimplemented.hpp"

namespace qv::standin {

QV_STANDIN_IID(ICoreWebView2)
QV_STANDIN_IID(ICoreWebView2Controller)
QV_STANDIN_IID(ICoreWebView2Controller2)
QV_STANDIN_IID(ICoreWebView2Controller3)
QV_STANDIN_IID(ICoreWebView2Controller4)
QV_STANDIN_IID(ICoreWebView2Settings)
QV_STANDIN_IID(ICoreWebView2Environment)
QV_STANDIN_IID(ICoreWebView2WebMessageReceivedEventArgs)
QV_STANDIN_IID(ICoreWebView2NavigationStartingEventArgs)
QV_STANDIN_IID(ICoreWebView2ContentLoadingEventArgs)
QV_STANDIN_IID(ICoreWebView2NavigationCompletedEventArgs)
QV_STANDIN_IID(ICoreWebView2NewWindowRequestedEventArgs)

class Page;

// Holds the BOOL settings a program can read and write. Every setting without a put_ call falls
// back to the default written beside it.
class Settings : public ComObject<ICoreWebView2Settings> {
 public:
// Makes one get_/put_ pair per setting and routes both to get/put by the setting's name as text.
// For example, put_IsZoomControlEnabled(FALSE) calls put("IsZoomControlEnabled", FALSE).
#define QV_STANDIN_SETTING(Name, initial)                                       \
  HRESULT STDMETHODCALLTYPE get_##Name(BOOL* value) override { return get(#Name, initial, value); } \
  HRESULT STDMETHODCALLTYPE put_##Name(BOOL value) override { return put(#Name, value); }
  // The second argument goes to get as the value to report when the program has never set the
  // setting. Every setting listed here defaults to TRUE.
  QV_STANDIN_SETTING(IsScriptEnabled, TRUE)
  QV_STANDIN_SETTING(IsWebMessageEnabled, TRUE)
  QV_STANDIN_SETTING(AreDefaultScriptDialogsEnabled, TRUE)
  QV_STANDIN_SETTING(IsStatusBarEnabled, TRUE)
  QV_STANDIN_SETTING(AreDevToolsEnabled, TRUE)
  QV_STANDIN_SETTING(AreDefaultContextMenusEnabled, TRUE)
  QV_STANDIN_SETTING(AreHostObjectsAllowed, TRUE)
  QV_STANDIN_SETTING(IsZoomControlEnabled, TRUE)
  QV_STANDIN_SETTING(IsBuiltInErrorPageEnabled, TRUE)
#undef QV_STANDIN_SETTING

  bool value(const std::string& name, bool initial) const;

 private:
  HRESULT get(const char* name, BOOL initial, BOOL* value) const;
  HRESULT put(const char* name, BOOL value);

  // Keyed by the stringified setting name. A setting is absent until its first put_, so a later
  // default change in the macro list affects only settings the program never wrote.
  std::map<std::string, BOOL> values_;
};

class WebView : public ComObject<UnimplementedWebView> {
 public:
  explicit WebView(HWND parent);
  // Declared here and defined elsewhere because page_ points to Page, which is only
  // forward-declared. Destroying a unique_ptr needs the complete type.
  ~WebView() override;

  HWND parent() const { return parent_; }

  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** settings) override { return settings_.give(settings); }
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* uri) override;
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR html) override;
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR script, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR id) override;
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR script, ICoreWebView2ExecuteScriptCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override;
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override;
  HRESULT STDMETHODCALLTYPE AddWebResourceRequestedFilter(const LPCWSTR uri,
                                                          const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(const LPCWSTR uri,
                                                             const COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override;
  HRESULT STDMETHODCALLTYPE Reload() override;
  // Does nothing and reports success, since no navigation state is kept to cancel.
  HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }

// Makes add_/remove_ pairs that hand the handler and token to the named HandlerList. Registration
// and token bookkeeping live there.
#define QV_STANDIN_EVENT(Name, Handler, list)                                                          \
  HRESULT STDMETHODCALLTYPE add_##Name(Handler* handler, EventRegistrationToken* token) override { \
    return list.add(handler, token);                                                                   \
  }                                                                                                    \
  HRESULT STDMETHODCALLTYPE remove_##Name(EventRegistrationToken token) override { return list.remove(token); }
  QV_STANDIN_EVENT(WebResourceRequested, ICoreWebView2WebResourceRequestedEventHandler, resource_requested)
  QV_STANDIN_EVENT(WebMessageReceived, ICoreWebView2WebMessageReceivedEventHandler, message_received)
  QV_STANDIN_EVENT(NavigationStarting, ICoreWebView2NavigationStartingEventHandler, navigation_starting)
  QV_STANDIN_EVENT(ContentLoading, ICoreWebView2ContentLoadingEventHandler, content_loading)
  QV_STANDIN_EVENT(NavigationCompleted, ICoreWebView2NavigationCompletedEventHandler, navigation_completed)
  QV_STANDIN_EVENT(NewWindowRequested, ICoreWebView2NewWindowRequestedEventHandler, new_window_requested)
#undef QV_STANDIN_EVENT

  HandlerList<ICoreWebView2WebResourceRequestedEventHandler> resource_requested;
  // These lists are public so code outside the class can reach the registered handlers to raise
  // events.
  HandlerList<ICoreWebView2WebMessageReceivedEventHandler> message_received;
  HandlerList<ICoreWebView2NavigationStartingEventHandler> navigation_starting;
  HandlerList<ICoreWebView2ContentLoadingEventHandler> content_loading;
  HandlerList<ICoreWebView2NavigationCompletedEventHandler> navigation_completed;
  HandlerList<ICoreWebView2NewWindowRequestedEventHandler> new_window_requested;

  // One AddWebResourceRequestedFilter call: the pattern as narrow text and its resource context.
  struct Filter {
    std::string pattern;
    COREWEBVIEW2_WEB_RESOURCE_CONTEXT context;
  };
  // Gives a read-only view of the filters as registered, in insertion order, for code that decides
  // which requests to route.
  const std::vector<Filter>& filters() const { return filters_; }
  std::vector<std::string> document_scripts() const;
  std::string source;  // the page shown now

 private:
  HWND parent_;
  Ref<Settings> settings_;
  std::vector<Filter> filters_;
  std::vector<std::pair<std::string, std::string>> scripts_;  // id, source
  // Counter for the scripts added on document creation, starting at 0.
  int next_script_ = 0;
  // Owned here, so the page lives and dies with the web view.
  std::unique_ptr<Page> page_;
};

class Controller : public ComObject<UnimplementedController> {
 public:
  // Builds the WebView at construction, so get_CoreWebView2 has one to return right away. The
  // WebView keeps this first parent even if put_ParentWindow later changes parent_.
  explicit Controller(HWND parent) : parent_(parent), web_view_(make<WebView>(parent)) {}

  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL* visible) override;
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL visible) override;
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT* bounds) override;
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT bounds) override;
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double* zoom) override;
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double zoom) override;
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT bounds, double zoom) override;
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON reason) override;
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND* parent) override;
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND parent) override;
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Close() override;
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** web_view) override;
  HRESULT STDMETHODCALLTYPE get_AllowExternalDrop(BOOL* allow) override;
  HRESULT STDMETHODCALLTYPE put_AllowExternalDrop(BOOL allow) override;

 private:
  HWND parent_;
  Ref<WebView> web_view_;
  // Starts visible, with zeroed bounds and a zoom of 1.0, until the program puts new values.
  BOOL visible_ = TRUE;
  RECT bounds_{};
  double zoom_ = 1.0;
  // Becomes set by Close; nothing else in this class clears it.
  bool closed_ = false;
  // Starts TRUE, so a program that never calls put_AllowExternalDrop still reports drops allowed.
  BOOL external_drop_ = TRUE;
};

class Environment : public ComObject<ICoreWebView2Environment> {
 public:
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* handler) override;
  HRESULT STDMETHODCALLTYPE CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                                                      ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR* version) override;
  // The handler is never stored, so this event never fires. Only the token is filled in, by
  // ignored_event.
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(ICoreWebView2NewBrowserVersionAvailableEventHandler*,
                                                           EventRegistrationToken* token) override {
    return ignored_event(token);
  }
  // Reports success for any token, since no registration was kept.
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override { return S_OK; }
};

// The version the stand-in reports as the installed runtime's.
inline constexpr const char* kStandInVersion = "130.0.0.0 stand-in";

}  // namespace qv::standin
