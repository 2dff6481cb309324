// SPDX-License-Identifier: Apache-2.0
#pragma once
// A fresh temporary folder, removed with everything in it when the object goes.
#include <optional>
#include <string>

namespace korvel::testing {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Points KORVEL_COMMON_APPDATA at a fresh temporary folder, or at the given one, for the life of
// the object; the earlier value comes back afterwards.
class CommonAppDataScope {
 public:
  CommonAppDataScope();
  explicit CommonAppDataScope(const std::string& folder);
  ~CommonAppDataScope();
  CommonAppDataScope(const CommonAppDataScope&) = delete;
  CommonAppDataScope& operator=(const CommonAppDataScope&) = delete;
  const std::string& path() const { return path_; }

 private:
  void Enter();

  std::optional<TempFolder> folder_;
  std::string path_;
  std::string previous_;
  bool hadPrevious_ = false;
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& bytes);

}  // namespace korvel::testing
