#pragma once
// One small COM object per completion or event handler of WebView2: each handler
// interface has a single Invoke, which this forwards to a function. (Debian's mingw WRL
// has ComPtr but not Callback.)
#include <windows.h>
#include <wrl/client.h>

#include <atomic>
#include <functional>
#include <utility>

namespace qv::shell::webview2 {

using Microsoft::WRL::ComPtr;

template <class Method>
struct InvokeSignature;
template <class Interface, class... Args>
struct InvokeSignature<HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)> {
  using Function = std::function<HRESULT(Args...)>;
};

template <class Interface, class Function>
class Handler;
template <class Interface, class... Args>
class Handler<Interface, std::function<HRESULT(Args...)>> final : public Interface {
 public:
  Handler(const IID& iid, std::function<HRESULT(Args...)> function) : iid_(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, iid_)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return function_(args...); }

 private:
  ~Handler() = default;
  const IID& iid_;
  std::function<HRESULT(Args...)> function_;
  std::atomic<ULONG> refs_{1};
};

// A handler object for `Interface` (whose IID the SDK header defines as a constant), held
// by the returned pointer.
template <class Interface, class F>
ComPtr<Interface> make_handler(const IID& iid, F function) {
  using Function = typename InvokeSignature<decltype(&Interface::Invoke)>::Function;
  ComPtr<Interface> handler;
  handler.Attach(new Handler<Interface, Function>(iid, Function(std::move(function))));
  return handler;
}

}  // namespace qv::shell::webview2
