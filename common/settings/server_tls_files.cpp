// SPDX-License-Identifier: Apache-2.0
#include "common/settings/server_tls_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/paths.h"
#include "common/settings/profile_file.h"
#include "platform/net/self_signed_certificate.h"
#include "platform/system/special_folders.h"

namespace korvel::common {

namespace {

// Finds the certificate and key paths for the TLS listener and makes a self-signed pair when
// either file is absent. The paths come from the settings file or, for an empty value, from
// defaults under the Korvel folder; the checks, the folders, the new pair and the final write all
// use those same two paths. The settings file is written last, so a failure before that leaves it
// unchanged.
constexpr char kCertificateKey[] = "CertificateFile";
constexpr char kKeyKey[] = "KeyFile";

// False also when the path cannot be looked at: such a file is reported, never replaced.
bool Missing(const std::string& path, std::string& error) {
  struct stat info {};
  // lstat does not follow links, so a symbolic link counts as present even when its target is
  // gone.
  if (::lstat(path.c_str(), &info) == 0) return false;
  const int failure = errno;
  if (failure != ENOENT) error = path + ": " + std::strerror(failure);
  return failure == ENOENT;
}

// "/a/tls/x.crt" gives "/a/tls"; a bare file name gives an empty text, which the caller takes as
// no folder to make.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

std::string DefaultCertificateFile() { return JoinPath(GetKorvelFolder(), "tls/KorvelServer.crt"); }
std::string DefaultKeyFile() { return JoinPath(GetKorvelFolder(), "tls/KorvelServer.key"); }

ServerTlsFiles ReadServerTlsFiles(const ProfileFile& file) {
  ServerTlsFiles files;
  files.certificateFile = file.GetString(kServerTlsSection, kCertificateKey);
  if (files.certificateFile.empty()) files.certificateFile = DefaultCertificateFile();
  files.keyFile = file.GetString(kServerTlsSection, kKeyKey);
  if (files.keyFile.empty()) files.keyFile = DefaultKeyFile();
  return files;
}

bool MakeMissingServerCertificate(const std::string& iniPath, ServerTlsFiles& files, bool& created, std::string& error) {
  created = false;
  ProfileFile file(iniPath);
  if (file.Load(&error) == ProfileReadStatus::Unreadable) return false;
  // A missing settings file is acceptable here, and the checks below read a non-empty error as
  // failure, so any text left by the load must go first.
  error.clear();
  files = ReadServerTlsFiles(file);
  const bool certificateMissing = Missing(files.certificateFile, error);
  if (!error.empty()) return false;
  const bool keyMissing = Missing(files.keyFile, error);
  if (!error.empty()) return false;
  if (certificateMissing || keyMissing) {
    for (const std::string& folder : {FolderOf(files.certificateFile), FolderOf(files.keyFile)}) {
      if (!folder.empty() && !platform::sys::MakeFolders(folder)) {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
      }
    }
    platform::net::CertificateRequest request;
    request.certificateFile = files.certificateFile;
    request.keyFile = files.keyFile;
    if (!platform::net::CreateSelfSignedCertificate(request, error)) return false;
    created = true;
  }
  if (file.Get(kServerTlsSection, kCertificateKey) && file.Get(kServerTlsSection, kKeyKey)) return true;
  // created can already be true when this write fails and false is returned; the new pair then
  // stays on disk.
  return ProfileFile::Update(
      iniPath,
      [&](ProfileFile& f) {
        f.Set(kServerTlsSection, kCertificateKey, files.certificateFile);
        f.Set(kServerTlsSection, kKeyKey, files.keyFile);
      },
      &error);
}

}  // namespace korvel::common
