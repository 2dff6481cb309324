// SPDX-License-Identifier: Apache-2.0
#pragma once
// System-wide named objects as lock files in <Korvel folder>/run/. The holder keeps an
// open-file-description lock on the file for as long as the object lives; the kernel drops it
// when the holder dies. Testing for an object never creates it and never takes its lock.
#include <optional>
#include <string>
#include <string_view>

namespace korvel::platform::sys {

inline constexpr std::string_view kServerNameObject = "Global\\KORVEL_SERVER_NAME";
inline constexpr std::string_view kServerLogObject = "Global\\KORVEL_SERVER_LOG";

// The lock file that stands for a named object ("Global\\X" -> "<run folder>/X.lock").
std::string NamedObjectPath(std::string_view name);

enum class NamedObjectState { Absent, Held };

class NamedObject {
 public:
  // Creates and holds the object. Empty result when another holder has it (alreadyExists set)
  // or when it cannot be made (error set).
  static std::optional<NamedObject> Create(std::string_view name, bool* alreadyExists = nullptr,
                                           std::string* error = nullptr);
  // Whether a live holder has the object; never creates it.
  static NamedObjectState Probe(std::string_view name);

  NamedObject(NamedObject&& other) noexcept;
  NamedObject& operator=(NamedObject&& other) noexcept;
  NamedObject(const NamedObject&) = delete;
  NamedObject& operator=(const NamedObject&) = delete;
  ~NamedObject();

  // Releases the object (idempotent).
  void Release();

 private:
  explicit NamedObject(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace korvel::platform::sys
