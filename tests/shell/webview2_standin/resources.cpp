#include "resources.hpp"

#include <shlwapi.h>

#include <algorithm>
#include <cctype>

namespace qv::standin {
namespace {

// ASCII names compared without regard to case; names of different lengths never match.
bool same_name(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y)); });
}

// Spaces and tabs are trimmed at both ends and a carriage return at the end only, so CRLF lines
// read like LF lines.
std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return std::string(text);
}

class HeaderIterator : public ComObject<ICoreWebView2HttpHeadersCollectionIterator> {
 public:
  explicit HeaderIterator(HeaderList list) : list_(std::move(list)) {}

  HRESULT STDMETHODCALLTYPE GetCurrentHeader(LPWSTR* name, LPWSTR* value) override {
    if (name == nullptr || value == nullptr) return E_POINTER;
    // Past the last header there is no current one, and the call fails with ERROR_INVALID_INDEX.
    if (at_ >= list_.size()) return HRESULT_FROM_WIN32(ERROR_INVALID_INDEX);
    give_text(list_[at_].first, name);
    return give_text(list_[at_].second, value);
  }
  HRESULT STDMETHODCALLTYPE get_HasCurrentHeader(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    *has = at_ < list_.size();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE MoveNext(BOOL* has) override {
    if (has == nullptr) return E_POINTER;
    // Stops at the end rather than moving past it, so further calls keep reporting no current
    // header.
    if (at_ < list_.size()) ++at_;
    *has = at_ < list_.size();
    return S_OK;
  }

 private:
  HeaderList list_;
  size_t at_ = 0;
};

}  // namespace

// "A: 1\r\nB:x:y\r\nbad" gives ("A", "1") and ("B", "x:y"): only the first colon splits, a line
// without one is skipped, and the last line needs no line break.
HeaderList parse_header_block(std::string_view block) {
  HeaderList list;
  while (!block.empty()) {
    // A missing line break clamps to the block's end, so the last line is the whole rest.
    const size_t end = std::min(block.find('\n'), block.size());
    const std::string_view line = block.substr(0, end);
    // Drops the line and its line break; for the last line, whatever is left.
    block.remove_prefix(std::min(end + 1, block.size()));
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    list.emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
  }
  return list;
}

HRESULT Headers::GetHeader(LPCWSTR name, LPWSTR* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  const std::string wanted = utf8(name);
  // Several of one name read as one value, joined as HTTP joins them.
  std::string joined;
  bool found = false;
  for (const auto& [key, text] : list_) {
    if (!same_name(key, wanted)) continue;
    if (found) joined += ", ";
    joined += text;
    found = true;
  }
  // A name not present fails with ERROR_NOT_FOUND rather than giving an empty value.
  if (!found) return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);
  return give_text(joined, value);
}

HRESULT Headers::GetHeaders(LPCWSTR name, ICoreWebView2HttpHeadersCollectionIterator** value) {
  if (name == nullptr) return E_POINTER;
  HeaderList matching;
  for (const auto& entry : list_)
    if (same_name(entry.first, utf8(name))) matching.push_back(entry);
  // The iterator walks its own copy of the matching headers, and none match gives an iterator that
  // is already at its end.
  return make<HeaderIterator>(std::move(matching)).give(value);
}

HRESULT Headers::Contains(LPCWSTR name, BOOL* value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  *value = std::ranges::any_of(list_, [&](const auto& entry) { return same_name(entry.first, utf8(name)); });
  return S_OK;
}

HRESULT Headers::SetHeader(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  // Every header of that name is removed first and the new one goes to the end of the list, so
  // setting also moves it.
  RemoveHeader(name);
  return AppendHeader(name, value);
}

HRESULT Headers::RemoveHeader(LPCWSTR name) {
  if (name == nullptr) return E_POINTER;
  std::erase_if(list_, [&](const auto& entry) { return same_name(entry.first, utf8(name)); });
  return S_OK;
}

HRESULT Headers::AppendHeader(LPCWSTR name, LPCWSTR value) {
  if (name == nullptr || value == nullptr) return E_POINTER;
  list_.emplace_back(utf8(name), utf8(value));
  return S_OK;
}

HRESULT Headers::GetIterator(ICoreWebView2HttpHeadersCollectionIterator** value) {
  // The iterator gets a copy of the list, so later changes to these headers do not reach it.
  return make<HeaderIterator>(list_).give(value);
}

HRESULT Request::put_Uri(LPCWSTR uri) {
  if (uri == nullptr) return E_POINTER;
  uri_ = utf8(uri);
  return S_OK;
}

HRESULT Request::put_Method(LPCWSTR method) {
  if (method == nullptr) return E_POINTER;
  method_ = utf8(method);
  return S_OK;
}

HRESULT Request::get_Content(IStream** content) { return content_.give(content); }

HRESULT Request::put_Content(IStream* content) {
  // Takes its own reference to the stream; null clears it.
  content_ = Ref<IStream>::share(content);
  return S_OK;
}

HRESULT Response::put_Content(IStream* content) {
  content_ = Ref<IStream>::share(content);
  return S_OK;
}

HRESULT Response::get_StatusCode(int* status) {
  if (status == nullptr) return E_POINTER;
  *status = status_;
  return S_OK;
}

HRESULT Response::put_StatusCode(int status) {
  status_ = status;
  return S_OK;
}

HRESULT Response::put_ReasonPhrase(LPCWSTR reason) {
  if (reason == nullptr) return E_POINTER;
  reason_ = utf8(reason);
  return S_OK;
}

// No response means the request was not answered; otherwise status, reason, headers and body are
// read, each part only if its getter succeeds.
Served read_response(ICoreWebView2WebResourceResponse* response) {
  Served served;
  if (response == nullptr) return served;
  served.answered = true;
  response->get_StatusCode(&served.status);
  LPWSTR reason = nullptr;
  if (SUCCEEDED(response->get_ReasonPhrase(&reason))) served.reason = utf8(reason);
  CoTaskMemFree(reason);

  ICoreWebView2HttpResponseHeaders* headers = nullptr;
  if (SUCCEEDED(response->get_Headers(&headers)) && headers != nullptr) {
    // The getter handed over a reference, which this Ref adopts without another AddRef.
    const Ref<ICoreWebView2HttpResponseHeaders> owned(headers);
    ICoreWebView2HttpHeadersCollectionIterator* it = nullptr;
    if (SUCCEEDED(owned->GetIterator(&it)) && it != nullptr) {
      const Ref<ICoreWebView2HttpHeadersCollectionIterator> iterator(it);
      for (BOOL has = FALSE; SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has; iterator->MoveNext(&has)) {
        LPWSTR name = nullptr, value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) served.headers.emplace_back(utf8(name), utf8(value));
        CoTaskMemFree(name);
        CoTaskMemFree(value);
      }
    }
  }

  IStream* stream = nullptr;
  if (SUCCEEDED(response->get_Content(&stream)) && stream != nullptr) {
    const Ref<IStream> owned(stream);
    char buffer[16384];
    // Reads until a read fails or gives no bytes.
    for (ULONG got = 0; SUCCEEDED(owned->Read(buffer, sizeof buffer, &got)) && got > 0;)
      served.body.append(buffer, got);
  }
  return served;
}

HRESULT Deferral::Complete() {
  // A second Complete fails, since the first cleared the callback.
  if (!done_) return E_UNEXPECTED;  // completed twice
  // The callback is taken out and cleared before it runs, so a Complete made from inside it fails
  // instead of running twice.
  auto done = std::move(done_);
  done_ = nullptr;
  done();
  return S_OK;
}

void ResourceRequestedArgs::handlers_returned() {
  // With a deferral taken, finishing waits for Complete.
  if (!deferred_) finish();
}

void ResourceRequestedArgs::finish() {
  // However many times finish is reached, by return or by deferral, the page gets one answer.
  if (finished_once_) return;
  finished_once_ = true;
  finished_(read_response(response_.get()));
}

HRESULT ResourceRequestedArgs::get_Response(ICoreWebView2WebResourceResponse** response) {
  // An empty response the handler may fill in, as the runtime gives one.
  if (!response_) response_ = Ref<ICoreWebView2WebResourceResponse>(new Response(nullptr, 200, "OK", {}));
  return response_.give(response);
}

HRESULT ResourceRequestedArgs::put_Response(ICoreWebView2WebResourceResponse* response) {
  // Putting null clears the response, and the request then reads as not answered.
  response_ = Ref<ICoreWebView2WebResourceResponse>::share(response);
  return S_OK;
}

HRESULT ResourceRequestedArgs::GetDeferral(ICoreWebView2Deferral** deferral) {
  // Set before the handlers return, so handlers_returned leaves finishing to the deferral.
  deferred_ = true;
  // The deferral holds these arguments until the handler completes it, on any thread.
  Ref<ResourceRequestedArgs> self = Ref<ResourceRequestedArgs>::share(this);
  // Complete posts finish to the UI thread, holding these arguments alive until then.
  return make<Deferral>([self] { post_task([self] { self->finish(); }); }).give(deferral);
}

HRESULT ResourceRequestedArgs::get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT* context) {
  if (context == nullptr) return E_POINTER;
  *context = context_;
  return S_OK;
}

}  // namespace qv::standin
