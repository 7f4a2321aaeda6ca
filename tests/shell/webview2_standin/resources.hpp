/*
 * Declares the objects that stand in for one page resource request: the Request a
 * WebResourceRequested handler reads, the Response it can set, the Headers collections both carry,
 * and the Deferral and event arguments that tie them together. A Request wraps its header pairs in
 * a Headers object at construction, and so does a Response, whose header text comes through
 * parse_header_block. ResourceRequestedArgs holds the Request, the resource context and a
 * `finished` callback, and keeps whatever Response the handler puts. Once the handler is done,
 * whether on return or through a Deferral, the response is read back into a plain Served value
 * through read_response and passed to `finished`.
 */
#pragma once
// A page's resource request as the program's WebResourceRequested handler sees it, and the
// response objects the environment makes for it.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support.hpp"

namespace qv::standin {

QV_STANDIN_IID(ICoreWebView2HttpRequestHeaders)
QV_STANDIN_IID(ICoreWebView2HttpResponseHeaders)
QV_STANDIN_IID(ICoreWebView2HttpHeadersCollectionIterator)
QV_STANDIN_IID(ICoreWebView2WebResourceRequest)
QV_STANDIN_IID(ICoreWebView2WebResourceResponse)
QV_STANDIN_IID(ICoreWebView2WebResourceRequestedEventArgs)
QV_STANDIN_IID(ICoreWebView2Deferral)

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Reads "Name: value" lines (CRLF or LF between them) as the environment takes them.
HeaderList parse_header_block(std::string_view block);

// Both header collections: a request's may be changed, a response's only appended to.
class Headers : public ComObject<ICoreWebView2HttpRequestHeaders, ICoreWebView2HttpResponseHeaders> {
 public:
  // The list is taken by value and moved in, so callers can pass a temporary without a second
  // copy.
  explicit Headers(HeaderList list) : list_(std::move(list)) {}
  // Returns the stored pairs by reference, in their stored order, with no conversion to wide text.
  const HeaderList& list() const { return list_; }

  HRESULT STDMETHODCALLTYPE GetHeader(LPCWSTR name, LPWSTR* value) override;
  HRESULT STDMETHODCALLTYPE GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) override;
  HRESULT STDMETHODCALLTYPE Contains(LPCWSTR name, BOOL* value) override;
  HRESULT STDMETHODCALLTYPE SetHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE RemoveHeader(LPCWSTR name) override;
  HRESULT STDMETHODCALLTYPE AppendHeader(LPCWSTR name, LPCWSTR value) override;
  HRESULT STDMETHODCALLTYPE GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) override;

 private:
  // A vector of pairs rather than a map, so insertion order is kept and one name may appear more
  // than once.
  HeaderList list_;
};

class Request : public ComObject<ICoreWebView2WebResourceRequest> {
 public:
  // The header pairs are moved into a new Headers object made here; the request keeps only that
  // object, not the raw list.
  Request(std::string uri, std::string method, HeaderList headers)
      : uri_(std::move(uri)), method_(std::move(method)), headers_(make<Headers>(std::move(headers))) {}

  // Each call allocates a fresh UTF-16 copy of the stored UTF-8 text, which the caller frees with
  // CoTaskMemFree.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* uri) override { return give_text(uri_, uri); }
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR uri) override;
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* method) override { return give_text(method_, method); }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR method) override;
  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override;
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders** headers) override {
    return headers_.give(headers);
  }

 private:
  // Kept as UTF-8 and widened only when a getter hands them out.
  std::string uri_, method_;
  Ref<Headers> headers_;
  // The constructor does not set this; only put_Content can.
  Ref<IStream> content_;
};

class Response : public ComObject<ICoreWebView2WebResourceResponse> {
 public:
  // The stream pointer arrives as the caller passed it, and may be null; status is stored as
  // given, with no range check, so 0 or 999 are kept as they are.
  Response(IStream* content, int status, std::string reason, HeaderList headers)
      : content_(Ref<IStream>::share(content)), status_(status), reason_(std::move(reason)),
        headers_(make<Headers>(std::move(headers))) {}

  HRESULT STDMETHODCALLTYPE get_Content(IStream** content) override { return content_.give(content); }
  HRESULT STDMETHODCALLTYPE put_Content(IStream* content) override;
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders** headers) override {
    return headers_.give(headers);
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int* status) override;
  HRESULT STDMETHODCALLTYPE put_StatusCode(int status) override;
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR* reason) override { return give_text(reason_, reason); }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR reason) override;

 private:
  Ref<IStream> content_;
  int status_;
  std::string reason_;
  // Built from the parsed header list at construction, like the Request's.
  Ref<Headers> headers_;
};

// What a response held, read back through its interfaces.
struct Served {
  bool answered = false;  // the handler set a response
  // Stays 0 when `answered` is false.
  int status = 0;
  std::string reason;
  HeaderList headers;
  // The response stream's bytes, held in a std::string as raw bytes rather than as text.
  std::string body;
};
Served read_response(ICoreWebView2WebResourceResponse* response);

class Deferral : public ComObject<ICoreWebView2Deferral> {
 public:
  explicit Deferral(std::function<void()> done) : done_(std::move(done)) {}
  HRESULT STDMETHODCALLTYPE Complete() override;

 private:
  std::function<void()> done_;
};

// The event's arguments. `finished` gets the response once the handler is done with it:
// on return from the handler, or when a deferral it took is completed.
class ResourceRequestedArgs : public ComObject<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  // The request arrives already built; the resource context is stored as given and handed back by
  // get_ResourceContext.
  ResourceRequestedArgs(Ref<Request> request, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                        std::function<void(Served)> finished)
      : request_(std::move(request)), context_(context), finished_(std::move(finished)) {}

  // After the handlers have run.
  void handlers_returned();

  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** request) override {
    return request_.give(request);
  }
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse** response) override;
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override;
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral** deferral) override;
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) override;

 private:
  void finish();

  Ref<Request> request_;
  COREWEBVIEW2_WEB_RESOURCE_CONTEXT context_;
  std::function<void(Served)> finished_;
  // Left unset by the constructor, so it is empty until the handler puts a response.
  Ref<ICoreWebView2WebResourceResponse> response_;
  bool deferred_ = false;
  bool finished_once_ = false;
};

}  // namespace qv::standin
