// SPDX-License-Identifier: Apache-2.0
#include "addin/module/addin_module.h"

#include "addin/module/module_registration.h"
#include "addin/module/outlook_addin.h"
#include "platform/base/name_compare.h"
#include "platform/host/object_model.h"

namespace korvel::addin::module {
namespace {

namespace ph = platform::host;

// Gives the host a class factory for the add-in and tells it whether the module may be unloaded.
// GetClassObject checks the class id and makes a factory, whose CreateInstance then makes the
// add-in objects. A factory holds one module lock from construction to destruction, and LockServer
// adds or removes further ones. CanUnloadNow only looks at that shared count.
class OutlookAddinFactory final : public ph::ClassFactory {
 public:
  OutlookAddinFactory() { CKORVELOLAddinModule::Instance().Lock(); }

  std::uint32_t AddRef() override { return references_.Increment(); }
  std::uint32_t Release() override {
    const std::uint32_t left = references_.Decrement();
    // The count is in a local variable, because no member may be touched after the delete.
    if (left == 0) delete this;
    return left;
  }
  ph::HResult QueryInterface(std::string_view interfaceId, void** object) override {
    if (!object) return ph::kErrPointer;
    *object = nullptr;
    // Only these two interfaces are served; for others the out pointer stays null and no reference
    // is added.
    if (interfaceId != ph::Unknown::kInterfaceId && interfaceId != ph::ClassFactory::kInterfaceId) {
      return ph::kErrNoInterface;
    }
    *object = static_cast<ph::ClassFactory*>(this);
    AddRef();
    return ph::kOk;
  }

  ph::HResult CreateInstance(ph::Unknown* outer, std::string_view interfaceId, void** object) override {
    if (!object) return ph::kErrPointer;
    *object = nullptr;
    if (outer) return ph::kErrNoAggregation;
    try {
      COutlookAddin* addin = COutlookAddin::Create();
      // QueryInterface takes the caller's reference and Release gives up the one from Create, so a
      // refused interface leaves no reference behind.
      const ph::HResult result = addin->QueryInterface(interfaceId, object);
      addin->Release();
      return result;
    } catch (...) {
      return ph::kErrFail;
    }
  }
  ph::HResult LockServer(bool lock) override {
    if (lock) CKORVELOLAddinModule::Instance().Lock();
    else CKORVELOLAddinModule::Instance().Unlock();
    return ph::kOk;
  }

 private:
  // Private, so that outside code cannot delete a factory past its reference count.
  ~OutlookAddinFactory() override { CKORVELOLAddinModule::Instance().Unlock(); }
  ph::RefCount references_;
};

}  // namespace

CKORVELOLAddinModule& CKORVELOLAddinModule::Instance() {
  static CKORVELOLAddinModule module;
  return module;
}

ph::HResult CKORVELOLAddinModule::CanUnloadNow() const { return locks_ == 0 ? ph::kOk : ph::kFalse; }

ph::HResult CKORVELOLAddinModule::GetClassObject(std::string_view classId, std::string_view interfaceId,
                                                 void** object) {
  if (!object) return ph::kErrPointer;
  *object = nullptr;
  // Class ids compare without regard to letter case, as registry keys do.
  if (!platform::base::NamesEqual(classId, kClassId)) return ph::kErrClassNotAvailable;
  auto* factory = new OutlookAddinFactory;
  // Keeps the factory alive during QueryInterface. If the interface is refused, the Release below
  // drops the last reference and deletes it.
  factory->AddRef();
  const ph::HResult result = factory->QueryInterface(interfaceId, object);
  factory->Release();
  return result;
}

}  // namespace korvel::addin::module
