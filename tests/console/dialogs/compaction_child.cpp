// SPDX-License-Identifier: Apache-2.0
// Compacts one SQLite file under a file-size limit, as a disk that fills up half-way through the
// copy would: "korvel_compaction_child <database> <limit bytes> fail|die". With "fail" a write
// past the limit fails (the signal is ignored) and the compaction must report it; with "die" the
// limit's signal ends the process in the middle of the copy. Prints the result's error text and
// ends with 0 after a successful compaction, 1 after a failed one, 2 for a wrong call.
#include <sys/resource.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "console/dialogs/database_compaction.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const rlim_t limit = std::strtoull(argv[2], nullptr, 10);
  const bool die = std::strcmp(argv[3], "die") == 0;
  if (!die) std::signal(SIGXFSZ, SIG_IGN);
  const rlimit noCore{0, 0};
  ::setrlimit(RLIMIT_CORE, &noCore);
  const rlimit size{limit, limit};
  if (::setrlimit(RLIMIT_FSIZE, &size) != 0) return 2;
  const korvel::console::CompactionResult result = korvel::console::CompactSqliteFile(argv[1]);
  std::printf("%s\n", result.errorText.c_str());
  return result.ok ? 0 : 1;
}
