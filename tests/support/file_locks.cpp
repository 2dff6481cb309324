// SPDX-License-Identifier: Apache-2.0
#include "tests/support/file_locks.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace korvel::testing {

// Forks a child that probes the byte range with F_GETLK and passes the answer back through its
// exit status, 0 for locked, which the parent turns into the result.
bool OtherProcessSeesLock(const std::string& path, off_t start, off_t length) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock probe {};
    // A write lock conflicts with shared and exclusive locks alike, so the probe finds either
    // kind.
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    const bool locked = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::_exit(locked ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace korvel::testing
