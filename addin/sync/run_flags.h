#pragma once
// The flags one run shares with the user interface, and the conflict answer it keeps.
#include <atomic>

namespace korvel::addin {

// busy: a run is active (taken with a compare-and-set by the one who starts it); abort: the
// user asked the run to stop (the progress window's Cancel, the tray menu, the sync prompt).
struct RunFlags {
  std::atomic<bool> busy{false};
  std::atomic<bool> abort{false};
};

// "Do this for all folders" of the sync prompt, for the rest of the run; worker only.
struct RememberedAnswer {
  bool forAllFolders = false;
  bool answer = false;
};

}  // namespace korvel::addin
