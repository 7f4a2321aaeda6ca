#pragma once
// One reference-counted COM object for every interface the stand-in implements: a class
// lists its interfaces (or the bases of unimplemented.hpp, which name theirs as
// `Interfaces`) and gets IUnknown.
#include <windows.h>

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

#include <WebView2.h>

namespace qv::standin {

// The IID of an interface, from the constants the SDK header defines.
template <class I>
const IID& iid_of();

#define QV_STANDIN_IID(I) \
  template <>             \
  inline const IID& iid_of<I>() { return IID_##I; }

// The interfaces a base answers for: itself, or what a base of unimplemented.hpp lists as
// `Interfaces`
// (a chain such as ICoreWebView2Controller4 answers for each of its ancestors too).
template <class... I>
struct InterfaceList {};
template <class T>
struct InterfacesOf {
  using type = InterfaceList<T>;
};
template <class T>
  requires requires { typename T::Interfaces; }
struct InterfacesOf<T> {
  using type = typename T::Interfaces;
};

template <class Base, class... I>
void* find_interface(Base* self, REFIID iid, InterfaceList<I...>) {
  void* found = nullptr;
  ((found == nullptr && IsEqualIID(iid, iid_of<I>()) ? void(found = static_cast<I*>(self)) : void()), ...);
  return found;
}

// Called with the IID of every interface asked for but not implemented, so a run shows
// what a program wanted that the stand-in lacks.
void note_missing_interface(REFIID iid);

template <class... Bases>
class ComObject : public Bases... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<std::tuple_element_t<0, std::tuple<Bases...>>*>(this));
    } else {
      ((*out == nullptr ? void(*out = find_interface(static_cast<Bases*>(this), iid,
                                                     typename InterfacesOf<Bases>::type{}))
                        : void()),
       ...);
    }
    if (*out == nullptr) {
      note_missing_interface(iid);
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  std::atomic<ULONG> refs_{1};
};

// An owning reference (the one `new` gave, or one taken with AddRef).
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : p_(adopted) {}
  static Ref share(T* p) {
    if (p != nullptr) p->AddRef();
    return Ref(p);
  }
  Ref(const Ref& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands a new reference out through an out-parameter of another interface type.
  template <class I>
  HRESULT give(I** out) const {
    if (out == nullptr) return E_POINTER;
    *out = static_cast<I*>(p_);
    if (p_ != nullptr) p_->AddRef();
    return S_OK;
  }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> make(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// An event registration whose handler is never called: the token is all the caller needs.
HRESULT ignored_event(EventRegistrationToken* token);

}  // namespace qv::standin
