// Small COM objects without WRL's implements.h (MinGW has only its ComPtr):
// ComObject<I...> gives reference counting and QueryInterface for the listed
// interfaces, and ComCallback<Handler>(fn) makes one of WebView2's
// single-method handler objects from a lambda. Objects are made with
// makeCom<T>(...), which hands out the first reference. The count is atomic,
// so a reference may be dropped on any thread.
//
// MinGW's __uuidof knows only the interfaces its own headers declare; an SDK
// header that defines IID_<name> constants (WebView2.h does) is made known by
// TESMARIND_COM_IID(name) at namespace scope, once per binary's headers.
#pragma once
#include <unknwn.h>
#include <wrl/client.h>

#include <atomic>
#include <new>
#include <utility>

#define TESMARIND_COM_IID(I)                \
  extern "C++" {                            \
  template <>                               \
  inline const GUID& __mingw_uuidof<I>() {  \
    return IID_##I;                         \
  }                                         \
  template <>                               \
  inline const GUID& __mingw_uuidof<I*>() { \
    return IID_##I;                         \
  }                                         \
  }

namespace tesmarind {

// COM interfaces have no virtual destructor by design: objects end through
// Release, which deletes through ComObject's own virtual destructor.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <typename First, typename... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (iid == __uuidof(IUnknown)) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (!findInterface<First, Rest...>(iid, out)) {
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
  template <typename I, typename... More>
  bool findInterface(REFIID iid, void** out) {
    if (iid == __uuidof(I)) {
      *out = static_cast<I*>(this);
      return true;
    }
    if constexpr (sizeof...(More) > 0) return findInterface<More...>(iid, out);
    return false;
  }

  std::atomic<ULONG> refs_{1};
};
#pragma GCC diagnostic pop

// A new object with its first reference owned by the returned pointer.
template <typename T, typename... Args>
Microsoft::WRL::ComPtr<T> makeCom(Args&&... args) {
  Microsoft::WRL::ComPtr<T> owner;
  owner.Attach(new T(std::forward<Args>(args)...));
  return owner;
}

// One of WebView2's handler interfaces (a single Invoke method) backed by a
// callable with Invoke's parameters. The signature is read off Handler::Invoke
// (the calling convention is the only one on x64).
template <typename Handler, typename Fn, typename Signature = decltype(&Handler::Invoke)>
class ComCallback;

template <typename Handler, typename Fn, typename Class, typename... Args>
class ComCallback<Handler, Fn, HRESULT (Class::*)(Args...)> final : public ComObject<Handler> {
 public:
  explicit ComCallback(Fn fn) : fn_(std::move(fn)) {}
  // No exception may leave a call from the runtime (an allocation failure
  // included): it becomes the call's failure code.
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override {
    try {
      return fn_(args...);
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_UNEXPECTED;
    }
  }

 private:
  Fn fn_;
};

template <typename Handler, typename Fn>
Microsoft::WRL::ComPtr<Handler> comCallback(Fn fn) {
  Microsoft::WRL::ComPtr<Handler> owner;
  owner.Attach(new ComCallback<Handler, Fn>(std::move(fn)));
  return owner;
}

}  // namespace tesmarind
