// SPDX-License-Identifier: Apache-2.0
#include "platform/system/data_protection.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "platform/system/file_modes.h"
#include "platform/system/special_folders.h"

namespace korvel::platform::sys {
namespace {

// Seals values with AES-256-GCM under a key kept in one file per scope. ProtectData and
// UnprotectData both get the key through LoadKey, and only sealing may create a missing one. The
// sealed form is a version byte, the nonce, the ciphertext and the tag, in that order. The scope's
// label is authenticated with the data but not stored. Once the key is loaded, both functions wipe
// their copy before they return.
constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;
// Written as the first byte and compared on opening, so changing it makes existing sealed values
// unreadable.
constexpr unsigned char kVersion = 1;

using Key = std::array<unsigned char, kKeySize>;

void SetError(std::string* error, std::string text) {
  if (error) *error = std::move(text);
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Reads exactly one key from an existing file; never follows a symbolic link.
bool ReadKey(const std::string& path, Key& key, std::string* error, bool& missing) {
  missing = false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    // Only an absent file counts as missing. Other failures, such as denied access, must not lead
    // LoadKey to make a new key.
    missing = errno == ENOENT;
    SetError(error, "cannot open the key file " + path + ": " + std::strerror(errno));
    return false;
  }
  struct stat st;
  std::size_t got = 0;
  // Checked on the open descriptor, so the answer concerns the very file that is read below.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == static_cast<off_t>(kKeySize);
  while (ok && got < kKeySize) {
    const ssize_t n = ::read(fd, key.data() + got, kKeySize - got);
    if (n < 0 && errno == EINTR) continue;
    // An end of file here means the file shrank after the size check; a partial key is refused.
    if (n <= 0) {
      ok = false;
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  if (!ok) SetError(error, "the key file " + path + " is not a 32-byte key");
  return ok;
}

// Writes a new random key to a temporary file and links it to the path, so that the key file
// appears whole or not at all, and a key made at the same moment by another process wins.
bool MakeKey(const std::string& path, mode_t mode, std::string* error) {
  const std::string folder = FolderOf(path);
  if (!MakeFolders(folder)) {
    SetError(error, "cannot create the folder " + folder);
    return false;
  }
  Key key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1) {
    SetError(error, "no random bytes for a new key");
    return false;
  }
  // The temporary file sits beside the target because a hard link cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());  // mode 0600
  if (fd < 0) {
    SetError(error, "cannot create a key file in " + folder + ": " + std::strerror(errno));
    return false;
  }
  ::fchmod(fd, mode);
  // The bytes are flushed before the link gives them their final name, so a crash should not leave
  // that name on an incomplete key.
  bool ok = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  // EEXIST counts as success: another process has put its key there, and LoadKey reads that one.
  if (ok && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    SetError(error, "cannot create the key file " + path + ": " + std::strerror(errno));
    ok = false;
  }
  ::unlink(temp.c_str());
  OPENSSL_cleanse(key.data(), key.size());
  return ok;
}

bool LoadKey(ProtectionScope scope, Key& key, bool create, std::string* error) {
  // Serialises the threads of this process; between processes, the link in MakeKey decides.
  static std::mutex mutex;
  std::lock_guard<std::mutex> lock(mutex);
  const std::string path = DataProtectionKeyPath(scope);
  bool missing = false;
  if (ReadKey(path, key, error, missing)) return true;
  // A key file that exists but cannot be used is an error and is not replaced, since a new key
  // could not open what the old one sealed.
  if (!missing || !create) return false;
  // The machine key is read by the group the server and the console share; only its maker
  // writes it. A person's own key is theirs alone.
  if (!MakeKey(path, scope == ProtectionScope::Machine ? kGroupReadFileMode : 0600, error)) return false;
  // Read back from the file, because the key in place may be another process's and not the one
  // just made.
  return ReadKey(path, key, error, missing);
}

// These strings go into the authentication, so changing one makes the existing values of that
// scope fail to open.
std::string ScopeLabel(ProtectionScope scope) {
  return scope == ProtectionScope::Machine ? "korvel-machine" : "korvel-user";
}

// The context may be null when allocation fails, so users test it first; freeing null is allowed.
struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string DataProtectionKeyPath(ProtectionScope scope) {
  if (scope == ProtectionScope::Machine) return CommonAppDataFolder() + "/Korvel/secret.key";
  return UserConfigFolder() + "/korvel/user.key";
}

bool ProtectData(std::string_view plain, ProtectionScope scope, std::string& sealed, std::string* error) {
  Key key;
  if (!LoadKey(scope, key, true, error)) return false;
  // GCM loses its protection when a nonce repeats under one key, so each call draws a new one.
  // Sealing the same text twice therefore gives different results.
  std::array<unsigned char, kNonceSize> nonce;
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) {
    OPENSSL_cleanse(key.data(), key.size());
    SetError(error, "no random bytes for a nonce");
    return false;
  }
  const std::string label = ScopeLabel(scope);
  // GCM does not pad: 5 bytes of text give 1 + 12 + 5 + 16 = 34 bytes.
  std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
  out[0] = static_cast<char>(kVersion);
  std::memcpy(out.data() + 1, nonce.data(), kNonceSize);
  auto* cipher = reinterpret_cast<unsigned char*>(out.data() + 1 + kNonceSize);
  CipherContext c;
  int len = 0;
  // The order matters: the cipher, then the nonce length, then key and nonce. The update with a
  // null output feeds in the label as authenticated data only.
  bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce.data()) == 1 &&
            EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(label.data()),
                              static_cast<int>(label.size())) == 1;
  int total = 0;
  if (ok && !plain.empty()) {
    ok = EVP_EncryptUpdate(c.ctx, cipher, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                           static_cast<int>(plain.size())) == 1;
    total = len;
  }
  ok = ok && EVP_EncryptFinal_ex(c.ctx, cipher + total, &len) == 1;
  // The tag exists only after the final step, and it goes right behind the ciphertext.
  ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), cipher + plain.size()) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    SetError(error, "encryption failed");
    return false;
  }
  sealed = std::move(out);
  return true;
}

bool UnprotectData(std::string_view sealed, ProtectionScope scope, std::string& plain, std::string* error) {
  // The minimum is 29 bytes, the sealed form of an empty text. Anything shorter would make the
  // subtraction for cipherSize wrap around.
  if (sealed.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(sealed[0]) != kVersion) {
    SetError(error, "the protected value is not in the sealed form");
    return false;
  }
  Key key;
  // No key is created here, because a new one could not open a value sealed earlier.
  if (!LoadKey(scope, key, false, error)) return false;
  const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.data() + 1);
  const auto* cipher = nonce + kNonceSize;
  const std::size_t cipherSize = sealed.size() - 1 - kNonceSize - kTagSize;
  std::array<unsigned char, kTagSize> tag;
  std::memcpy(tag.data(), cipher + cipherSize, kTagSize);
  const std::string label = ScopeLabel(scope);
  std::string out(cipherSize, '\0');
  CipherContext c;
  int len = 0;
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.data(), nonce) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(label.data()),
                              static_cast<int>(label.size())) == 1;
  int total = 0;
  if (ok && cipherSize > 0) {
    ok = EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(out.data()), &len, cipher,
                           static_cast<int>(cipherSize)) == 1;
    total = len;
  }
  // The expected tag must be set before the final step, which compares it with the computed one.
  ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) == 1;
  ok = ok && EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(out.data()) + total, &len) == 1;
  OPENSSL_cleanse(key.data(), key.size());
  if (!ok) {
    // The text decrypted so far failed authentication, so it is wiped and the caller's plain stays
    // untouched.
    OPENSSL_cleanse(out.data(), out.size());
    SetError(error, "the protected value cannot be opened with this key");
    return false;
  }
  plain = std::move(out);
  return true;
}

}  // namespace korvel::platform::sys
