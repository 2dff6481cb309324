// SPDX-License-Identifier: Apache-2.0
#pragma once
// The object model between KorvelHost and the add-in modules it loads: reference-counted
// objects that hand out their interfaces by interface id, and the class factory a module gives
// for each class it serves (module_entry_points.h).
//
// Ownership: an object lives while someone holds a reference. QueryInterface and
// CreateInstance give a referenced pointer (the caller releases it); AddRef/Release count.
// Interface ids are texts; each interface names its own as kInterfaceId. Interfaces derive
// virtually from Unknown, so that one object implements several with one reference count; an
// interface pointer handed out as void* is of the exact interface type asked for.
//
// Errors: no call lets an exception out (results are host_result.h codes); an object made by a
// module is released through that module's code.
//
// Threads: the host's UI thread, unless an interface says otherwise.
#include <atomic>
#include <cstdint>
#include <string_view>

#include "platform/host/host_result.h"

namespace korvel::platform::host {

class Unknown {
 public:
  static constexpr std::string_view kInterfaceId = "KorvelHost.Unknown";

  virtual std::uint32_t AddRef() = 0;
  // The object deletes itself when the count reaches 0; the count after the call.
  virtual std::uint32_t Release() = 0;
  // A referenced pointer to the interface, or kErrNoInterface with *object null; kErrPointer
  // for a null object.
  virtual HResult QueryInterface(std::string_view interfaceId, void** object) = 0;

 protected:
  virtual ~Unknown() = default;
};

// Makes the objects of one class.
class ClassFactory : public virtual Unknown {
 public:
  static constexpr std::string_view kInterfaceId = "KorvelHost.ClassFactory";

  // A new object, asked for one of its interfaces. outer: aggregation, which no class here
  // supports (kErrNoAggregation).
  virtual HResult CreateInstance(Unknown* outer, std::string_view interfaceId, void** object) = 0;
  // Keeps the module loaded while locked (counted).
  virtual HResult LockServer(bool lock) = 0;
};

// A reference to an interface: released when it goes, AddRef'd when copied.
template <typename Interface>
class Ref {
 public:
  Ref() = default;
  // Takes over a reference the caller already holds.
  static Ref Adopt(Interface* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  Ref(const Ref& other) : object_(other.object_) {
    if (object_) object_->AddRef();
  }
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { Reset(); }

  void Reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }
  Interface* get() const { return object_; }
  Interface* operator->() const { return object_; }
  Interface& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  // The slot for a call that hands out a referenced pointer (the old one is released).
  void** Out() {
    Reset();
    return reinterpret_cast<void**>(&object_);
  }

  // Another interface of the object, or an empty reference.
  template <typename Other>
  Ref<Other> Query() const {
    Ref<Other> other;
    if (object_) object_->QueryInterface(Other::kInterfaceId, other.Out());
    return other;
  }

 private:
  Interface* object_ = nullptr;
};

// The reference count of an object, for classes that implement Unknown.
class RefCount {
 public:
  std::uint32_t Increment() { return ++count_; }
  std::uint32_t Decrement() { return --count_; }
  std::uint32_t value() const { return count_; }

 private:
  std::atomic<std::uint32_t> count_{0};
};

}  // namespace korvel::platform::host
