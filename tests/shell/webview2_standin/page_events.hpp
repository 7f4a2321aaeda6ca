/*
 * Event argument objects that the page builds, fires through the view and then reads back. Each is
 * a ComObject fixed at construction with the values the page chose; handlers can only set cancel,
 * handled or a new window, and the page reads those through plain accessors once firing has
 * returned. The static give_bool and give_id of NavigationStartingArgs fill the out-parameters of
 * every class here, with E_POINTER for a null one.
 */
#pragma once
// The arguments of the events the scripted page raises: navigation, content loading and
// messages posted by the page.
#include <string>

#include "resources.hpp"
#include "web_view.hpp"

namespace qv::standin {

class NavigationStartingArgs : public ComObject<ICoreWebView2NavigationStartingEventArgs> {
 public:
  // The request headers are an empty collection, since the page sends no headers with a
  // navigation.
  NavigationStartingArgs(std::string uri, bool user_initiated, UINT64 id)
      : uri_(std::move(uri)), user_initiated_(user_initiated), id_(id), headers_(make<Headers>(HeaderList{})) {}
  // Read by the page after every handler has returned; if several handlers set it, the last write
  // wins.
  bool cancelled() const { return cancel_; }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return give_bool(user_initiated_, value); }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL* value) override { return give_bool(false, value); }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders** headers) override {
    return headers_.give(headers);
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL* value) override { return give_bool(cancel_, value); }
  // Any nonzero BOOL counts as cancelling.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL value) override {
    cancel_ = value != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return give_id(id_, id); }

  // Writes TRUE or FALSE through the out-parameter, or returns E_POINTER when it is null.
  static HRESULT give_bool(bool from, BOOL* to) {
    if (to == nullptr) return E_POINTER;
    *to = from ? TRUE : FALSE;
    return S_OK;
  }
  static HRESULT give_id(UINT64 from, UINT64* to) {
    if (to == nullptr) return E_POINTER;
    *to = from;
    return S_OK;
  }

 private:
  std::string uri_;
  bool user_initiated_;
  UINT64 id_;
  Ref<Headers> headers_;
  bool cancel_ = false;
};

class ContentLoadingArgs : public ComObject<ICoreWebView2ContentLoadingEventArgs> {
 public:
  explicit ContentLoadingArgs(UINT64 id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsErrorPage(BOOL* value) override { return NavigationStartingArgs::give_bool(false, value); }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return NavigationStartingArgs::give_id(id_, id); }

 private:
  UINT64 id_;
};

class NavigationCompletedArgs : public ComObject<ICoreWebView2NavigationCompletedEventArgs> {
 public:
  NavigationCompletedArgs(bool success, UINT64 id) : success_(success), id_(id) {}
  HRESULT STDMETHODCALLTYPE get_IsSuccess(BOOL* value) override { return NavigationStartingArgs::give_bool(success_, value); }
  HRESULT STDMETHODCALLTYPE get_WebErrorStatus(COREWEBVIEW2_WEB_ERROR_STATUS* status) override {
    if (status == nullptr) return E_POINTER;
    *status = success_ ? COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN : COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64* id) override { return NavigationStartingArgs::give_id(id_, id); }

 private:
  bool success_;
  UINT64 id_;
};

// A page asks for a window of its own (window.open, a link with target "_blank"). Unless
// a handler takes it (Handled) or gives a web view for it, the runtime would open one.
class NewWindowArgs : public ComObject<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::string uri) : uri_(std::move(uri)) {}
  bool handled() const { return handled_; }
  // True only when a handler put a non-null web view.
  bool given_window() const { return static_cast<bool>(new_window_); }

  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2* window) override {
    // Holds its own reference for as long as these arguments live; putting null clears it.
    new_window_ = Ref<ICoreWebView2>::share(window);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2** window) override { return new_window_.give(window); }
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL* handled) override { return NavigationStartingArgs::give_bool(handled_, handled); }
  // Every new window request counts as started by the user.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL* value) override { return NavigationStartingArgs::give_bool(true, value); }
  // Answered synchronously here: a handler that defers gets no deferral.
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override { return E_NOTIMPL; }

 private:
  std::string uri_;
  bool handled_ = false;
  Ref<ICoreWebView2> new_window_;
};

// A message the page posted with chrome.webview.postMessage: a string, or (`as_json`) any
// other JSON value, which has no string form.
class WebMessageArgs : public ComObject<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  WebMessageArgs(std::string source, std::string message, bool as_json)
      : source_(std::move(source)), message_(std::move(message)), as_json_(as_json) {}

  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR* source) override { return give_text(source_, source); }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR* json) override {
    // A string message is written as a JSON string literal, so hi reads back as "hi" in quotes; a
    // JSON message is handed over as written.
    return give_text(as_json_ ? message_ : write_json(Json(message_)), json);
  }
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* text) override {
    if (text == nullptr) return E_POINTER;
    *text = nullptr;
    // A JSON message has no string form: the out-parameter is null and the call fails with
    // E_INVALIDARG.
    if (as_json_) return E_INVALIDARG;
    return give_text(message_, text);
  }

 private:
  std::string source_, message_;
  bool as_json_;
};

}  // namespace qv::standin
