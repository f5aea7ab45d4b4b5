// The owners of Windows resources, one kit for all of src/: each owner is a
// move-only value that frees its resource exactly once, when it goes or is
// reset. COM objects are owned by WRL's Microsoft::WRL::ComPtr. Any thread
// (the resource's own thread rules still hold).
#pragma once
// WIN32_LEAN_AND_MEAN keeps windows.h from including the old winsock.h.
#include <windows.h>
#include <winsock2.h>
// after windows.h
#include <bcrypt.h>
#include <objbase.h>
#include <winhttp.h>

#include <cstddef>
#include <memory>
#include <utility>

namespace tesmarind {

// A resource of type Traits::Value, freed by Traits::close when valid.
template <typename Traits>
class UniqueResource {
 public:
  using Value = typename Traits::Value;

  UniqueResource() noexcept = default;
  explicit UniqueResource(Value value) noexcept : value_(value) {}
  UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
  UniqueResource& operator=(UniqueResource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueResource(const UniqueResource&) = delete;
  UniqueResource& operator=(const UniqueResource&) = delete;
  ~UniqueResource() { reset(); }

  Value get() const noexcept { return value_; }
  explicit operator bool() const noexcept { return Traits::valid(value_); }
  // Hands the resource to the caller, who frees it (or keeps it for good).
  Value release() noexcept { return std::exchange(value_, Traits::empty()); }
  void reset(Value value = Traits::empty()) noexcept {
    const Value old = std::exchange(value_, value);
    if (Traits::valid(old)) Traits::close(old);
  }
  // For calls that hand out the resource through a pointer: frees what is held first.
  Value* put() noexcept {
    reset();
    return &value_;
  }

 private:
  Value value_ = Traits::empty();
};

namespace owners {

// Most resources are pointers, null when there is none.
template <typename T>
struct NullMeansNone {
  using Value = T;
  static Value empty() noexcept { return nullptr; }
  static bool valid(Value v) noexcept { return v != nullptr; }
};

// Others have one value of their own type for none.
template <typename T, T None>
struct OneValueMeansNone {
  using Value = T;
  static Value empty() noexcept { return None; }
  static bool valid(Value v) noexcept { return v != None; }
};

// Kernel objects (files, folders, tokens, processes, threads, events,
// mutexes, snapshots): null and INVALID_HANDLE_VALUE both mean none, since
// the API returns one or the other depending on the call.
struct KernelHandle : NullMeansNone<HANDLE> {
  static bool valid(Value h) noexcept { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(Value h) noexcept { CloseHandle(h); }
};

struct FindHandle : KernelHandle {
  static void close(Value h) noexcept { FindClose(h); }
};

struct InternetHandle : NullMeansNone<HINTERNET> {
  static void close(Value h) noexcept { WinHttpCloseHandle(h); }
};

struct Socket : OneValueMeansNone<SOCKET, INVALID_SOCKET> {
  static void close(Value s) noexcept { closesocket(s); }
};

template <typename T>
struct LocalMemory : NullMeansNone<T> {
  static void close(T p) noexcept { LocalFree(p); }
};

template <typename T>
struct TaskMemory : NullMeansNone<T> {
  static void close(T p) noexcept { CoTaskMemFree(p); }
};

struct RegistryKey : NullMeansNone<HKEY> {
  static void close(Value k) noexcept { RegCloseKey(k); }
};

template <typename T>
struct GdiObject : NullMeansNone<T> {
  static void close(T o) noexcept { DeleteObject(o); }
};

struct MemoryDc : NullMeansNone<HDC> {
  static void close(Value dc) noexcept { DeleteDC(dc); }
};

struct Module : NullMeansNone<HMODULE> {
  static void close(Value m) noexcept { FreeLibrary(m); }
};

struct Window : NullMeansNone<HWND> {
  static void close(Value w) noexcept { DestroyWindow(w); }
};

struct CngHash : NullMeansNone<BCRYPT_HASH_HANDLE> {
  static void close(Value h) noexcept { BCryptDestroyHash(h); }
};

struct AttributeList : NullMeansNone<LPPROC_THREAD_ATTRIBUTE_LIST> {
  static void close(Value l) noexcept { DeleteProcThreadAttributeList(l); }
};

// This thread's COM initialisation: true when CoInitializeEx succeeded and
// must be balanced by CoUninitialize on the same thread.
struct ComApartment : OneValueMeansNone<bool, false> {
  static void close(Value) noexcept { CoUninitialize(); }
};

}  // namespace owners

using UniqueHandle = UniqueResource<owners::KernelHandle>;
using UniqueFind = UniqueResource<owners::FindHandle>;
using UniqueInternet = UniqueResource<owners::InternetHandle>;
using UniqueSocket = UniqueResource<owners::Socket>;
template <typename T = HLOCAL>
using UniqueLocal = UniqueResource<owners::LocalMemory<T>>;
template <typename T = void*>
using UniqueTaskMemory = UniqueResource<owners::TaskMemory<T>>;
using UniqueKey = UniqueResource<owners::RegistryKey>;
template <typename T = HGDIOBJ>
using UniqueGdiObject = UniqueResource<owners::GdiObject<T>>;
using UniqueMemoryDc = UniqueResource<owners::MemoryDc>;
using UniqueModule = UniqueResource<owners::Module>;
using UniqueWindow = UniqueResource<owners::Window>;
using UniqueComApartment = UniqueResource<owners::ComApartment>;
using UniqueCngHash = UniqueResource<owners::CngHash>;

// A started process's two handles, both owned.
struct ProcessHandles {
  UniqueHandle process;
  UniqueHandle thread;
};
inline ProcessHandles own(const PROCESS_INFORMATION& info) {
  return {UniqueHandle(info.hProcess), UniqueHandle(info.hThread)};
}

// A process/thread attribute list of `count` attributes: its storage and its
// deletion in one owner. Empty when the system cannot make one.
class AttributeList {
 public:
  explicit AttributeList(DWORD count) {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, count, 0, &size);
    storage_ = std::make_unique<std::byte[]>(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.get());
    if (InitializeProcThreadAttributeList(list, count, 0, &size)) list_.reset(list);
  }
  LPPROC_THREAD_ATTRIBUTE_LIST get() const noexcept { return list_.get(); }
  explicit operator bool() const noexcept { return static_cast<bool>(list_); }

 private:
  std::unique_ptr<std::byte[]> storage_;  // freed after the list is deleted
  UniqueResource<owners::AttributeList> list_;
};

}  // namespace tesmarind
