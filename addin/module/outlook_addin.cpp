// SPDX-License-Identifier: Apache-2.0
#include "addin/module/outlook_addin.h"

#include <QApplication>
#include <QWidget>

#include <glog/logging.h>

#include <functional>
#include <mutex>

#include "addin/addin_log.h"
#include "addin/module/addin_module.h"
#include "addin/module/module_resources.h"
#include "addin/ui/addin_commands.h"
#include "common/ui/qt_message_boxes.h"

namespace korvel::addin::module {
namespace {

namespace ph = platform::host;
namespace store = platform::store;

// Used for the tool bar button and the menu item alike, so both read the same.
constexpr const char* kSynchronizeCaption = "Synchronize";
constexpr const char* kSettingsCaption = "Settings...";

// The first failure of several steps that all run.
class FirstFailure {
 public:
  // Success codes such as kFalse are not kept, and later failures are ignored: kOk, kErrAbort,
  // kErrFail leaves kErrAbort.
  void Keep(ph::HResult result) {
    if (ph::Failed(result) && ph::Succeeded(first_)) first_ = result;
  }
  ph::HResult result() const { return first_; }

 private:
  ph::HResult first_ = ph::kOk;
};

// The boxes of the log's warnings and errors while the add-in starts: the message-box sink
// hands them here from whichever thread logs (never blocking it), and the start-up shows them
// on the UI thread once the sink is detached again, whichever way the start-up ended.
class StartUpBoxes final : public SilentUiPort {
 public:
  explicit StartUpBoxes(AddinUiPort& show) : show_(show) { MsgBoxSink::Instance().Attach(*this); }
  // The log is flushed while this port is still attached, so that late messages can still arrive.
  // After the detach the list is swapped out under the lock and shown without it, so a box on
  // screen never holds up a thread in Post.
  ~StartUpBoxes() override {
    FlushAddinLog();
    MsgBoxSink::Instance().Detach();
    std::vector<UiMessage> boxes;
    {
      std::lock_guard lock(mutex_);
      boxes.swap(boxes_);
    }
    for (const UiMessage& box : boxes) show_.Post(box);
  }
  StartUpBoxes(const StartUpBoxes&) = delete;
  StartUpBoxes& operator=(const StartUpBoxes&) = delete;

  void Post(const UiMessage& message) override {
    std::lock_guard lock(mutex_);
    boxes_.push_back(message);
  }
  // The sink posts only; a question is kept as a box and answered as a shut-down port would.
  UiAnswer Ask(const UiMessage& message) override {
    Post(message);
    return UiAnswer::Cancel;
  }

 private:
  AddinUiPort& show_;
  std::mutex mutex_;
  std::vector<UiMessage> boxes_;
};

// A button of a bar or menu with its face and texts, made visible and enabled.
ph::HResult AddButton(ph::CommandBarControls& controls, int face, const char* caption, const char* tooltip,
                      const char* tag, std::shared_ptr<ph::CommandBarControl>& button) {
  // The new control lands in the caller's pointer at once, so a failure further down still leaves
  // the caller holding it.
  if (const ph::HResult result =
          controls.Add(ph::ControlType::kButton, ph::kCustomControlId, {}, std::nullopt, true, button);
      ph::Failed(result)) {
    return result;
  }
  // The face straight from the module's icon.
  const auto icon = FindResource(face, "ICON");
  // This fails with the button already on its bar or menu; the RollBack in OnConnection then
  // deletes the bar or menu that holds it.
  if (!icon || icon->empty()) return ph::kErrFail;
  ph::FaceImage image;
  image.bytes.assign(icon->begin(), icon->end());
  button->AsButton()->SetFace(image);
  button->SetCaption(caption);
  // The items of the Tools menu pass null for tooltip and tag and keep the host's defaults.
  if (tooltip) button->SetTooltipText(tooltip);
  if (tag) button->SetTag(tag);
  button->AsButton()->SetStyle(ph::ButtonStyle::kIconAndCaption);
  button->SetVisible(true);
  button->SetEnabled(true);
  return ph::kOk;
}

// The parent for the commands' dialogs; null when no Qt window of the process is active.
QWidget* ActiveWindow() { return QApplication::activeWindow(); }

// Returns the caller's message boxes, or makes Qt ones and leaves their ownership in own. The
// constructor passes ownMessages_ here while initializing messages_, so ownMessages_ must stay
// declared before messages_: otherwise its own initialization would run afterwards on a pointer
// already filled.
common::ui::MessageBoxes& MessagesOf(const AddinServices& services, std::unique_ptr<common::ui::MessageBoxes>& own) {
  if (services.messages) return *services.messages;
  own = std::make_unique<common::ui::QtMessageBoxes>();
  return *own;
}

// Works like MessagesOf, with the same demand on the order of ownLauncher_ and launcher_.
ui::AddinLauncher& LauncherOf(const AddinServices& services, std::unique_ptr<ui::QtAddinLauncher>& own) {
  if (services.launcher) return *services.launcher;
  own = std::make_unique<ui::QtAddinLauncher>();
  return *own;
}

}  // namespace

// --- Life -----------------------------------------------------------------------------------

COutlookAddin* COutlookAddin::Create(AddinServices services) {
  // The constructor and destructor are private, so the object lives on the heap and goes only
  // through Release.
  auto* addin = new COutlookAddin(std::move(services));
  addin->AddRef();
  return addin;
}

// Members are initialized in the order of their declaration in the class, and most take references
// to earlier ones: services_ comes first because the rest choose from it, and the worker needs
// environment_ and port_. Reordering the declarations would bind references to members not yet
// constructed.
COutlookAddin::COutlookAddin(AddinServices services)
    : services_(std::move(services)),
      config_(services_.config ? *services_.config : CAddinConfig::Instance()),
      git_(services_.git ? *services_.git : CGIT::Instance()),
      messages_(MessagesOf(services_, ownMessages_)),
      launcher_(LauncherOf(services_, ownLauncher_)),
      windows_(messages_, launcher_),
      port_(windows_),
      environment_(config_, port_, git_, services_.connectionOptions),
      worker_(environment_, port_),
      runner_(worker_),
      shares_(config_, port_, git_),
      context_{config_,
               messages_,
               launcher_,
               services_.desktop ? *services_.desktop : ui::SystemAddinDesktop(),
               port_,
               shares_,
               git_,
               services_.connectionOptions} {
  // Paired with the Unlock at the end of the destructor, which keeps the module loaded for as long
  // as this object's code can run.
  CKORVELOLAddinModule::Instance().Lock();
  // The context refers to the launcher and the launcher needs the context, so the link back can be
  // set only once both exist. A launcher passed in through the services is left as it is.
  if (ownLauncher_) ownLauncher_->SetContext(&context_);
  if (!services_.makeTray) services_.makeTray = [] { return ui::MakeSystemTrayIcon(); };
  // The settings object and the client INI exist from here; logging follows [LogInfo].
  if (services_.setUpLogging) SetUpAddinLogging(config_.ini());
}

COutlookAddin::~COutlookAddin() {
  // Whatever the host did before: no run, no window and no sink outlives the object.
  StopRun();
  // Needed also when OnDisconnection ran: that call unadvises the sinks but leaves the bar and the
  // menu in place.
  RemoveUserInterface();
  MsgBoxSink::Instance().Detach();
  // The progress window holds a reference to the tray icon, so it goes before the icon.
  progress_.reset();
  tray_.reset();
  // StopRun above waits only up to the bound. This wait lets a slower worker finish before the
  // members it uses, the session among them, are destroyed.
  worker_.Wait();
  FlushAddinLog();
  CKORVELOLAddinModule::Instance().Unlock();
}

std::uint32_t COutlookAddin::AddRef() { return references_.Increment(); }

std::uint32_t COutlookAddin::Release() {
  // The count is kept in a local because the object may be gone when it is returned.
  const std::uint32_t left = references_.Decrement();
  if (left == 0) delete this;
  return left;
}

ph::HResult COutlookAddin::QueryInterface(std::string_view interfaceId, void** object) {
  if (!object) return ph::kErrPointer;
  *object = nullptr;
  // The object has three interface bases, each possibly at its own address, so the pointer must be
  // cast to the base asked for before it becomes a void pointer. Unknown is answered with the
  // AddInExtensibility base each time, so that callers can compare identities.
  if (interfaceId == ph::Unknown::kInterfaceId || interfaceId == ph::AddInExtensibility::kInterfaceId) {
    *object = static_cast<ph::AddInExtensibility*>(this);
  } else if (interfaceId == ph::RibbonExtensibility::kInterfaceId) {
    *object = static_cast<ph::RibbonExtensibility*>(this);
  } else if (interfaceId == ph::RibbonDispatch::kInterfaceId) {
    *object = static_cast<ph::RibbonDispatch*>(this);
  } else {
    return ph::kErrNoInterface;
  }
  // The caller receives its own reference and must Release it.
  AddRef();
  return ph::kOk;
}

// --- Start-up -------------------------------------------------------------------------------

ph::HResult COutlookAddin::OnConnection(ph::Application* application, ph::ConnectMode, const ph::AddInInstance&,
                                        std::vector<std::string>&) {
  try {
    // Nothing has been opened yet at this point, so a failure returns without RollBack.
    if (const ph::HResult result = git_.InitGIT(); ph::Failed(result)) return result;
    // Any result other than kOk undoes the start, even a success code such as kFalse.
    if (const ph::HResult result = InitSession(application); result != ph::kOk) {
      RollBack();
      return result;
    }
    // Without an application or a main window the session and the settings stay open and
    // connected_ stays false; OnDisconnection still saves and closes them.
    if (!application) return ph::kFalse;
    ph::Explorer* explorer = application->ActiveExplorer();
    if (!explorer) return ph::kFalse;
    ph::CommandBars* bars = nullptr;
    // A call that succeeds but hands back no bars counts as a failure too, reported as
    // kErrPointer.
    if (const ph::HResult result = explorer->GetCommandBars(bars); ph::Failed(result) || !bars) {
      RollBack();
      return ph::Failed(result) ? result : ph::kErrPointer;
    }
    const auto major = ph::MajorVersion(application->Version());
    // A version starting with 14 gives the ribbon, one starting with 12 the bar and menu. When no
    // major number can be read, the bar and menu are used as well.
    usesRibbon_ = major && *major >= 14;
    if (!usesRibbon_) {
      // Each step runs only if the one before succeeded, and the sinks come last because they need
      // all four buttons.
      ph::HResult result = BuildCommandBar(*bars);
      if (ph::Succeeded(result)) result = BuildToolsMenu(*bars);
      if (ph::Succeeded(result)) result = AdviseSinks();
      if (ph::Failed(result)) {
        LOG(ERROR) << "The Korvel tool bar and menu could not be made: " << std::hex << result;
        RollBack();
        return result;
      }
    }
    // Set only after the sinks are advised; OnDisconnection unadvises them only when this is true.
    connected_ = true;
    EnsureProgressWindow();
    return ph::kOk;
  } catch (const std::exception& e) {
    LOG(ERROR) << "The add-in did not start: " << e.what();
  } catch (...) {
    LOG(ERROR) << "The add-in did not start.";
  }
  RollBack();
  return ph::kErrFail;
}

// Opens the session, registers store and root folder, then loads the settings from them, and runs
// the wizard if they say the add-in is not configured. It cleans up nothing itself: OnConnection
// calls RollBack when the result is not kOk.
ph::HResult COutlookAddin::InitSession(ph::Application* application) {
  // The boxes show over the host's window at once when the start-up ends (the windows' port,
  // on this thread).
  StartUpBoxes boxes(windows_);
  try {
    session_.Logon(application ? application->StorePath() : std::string());
  } catch (const store::StoreError& e) {
    LOG(ERROR) << "Logon Store Error: " << e.what();
    // An error may carry a code that does not count as failed; it becomes kErrFail so that the
    // start still stops.
    return ph::Failed(e.code()) ? e.code() : ph::kErrFail;
  }
  std::optional<store::Folder> root;
  try {
    store_ = session_.Stores().DefaultStore();
    root = store_->RootFolder();
  } catch (const store::StoreError&) {
    LOG(ERROR) << "Get store and root folder error";
    return ph::kErrFail;
  }
  git_.RegisterStore(*store_);
  if (const ph::HResult result = git_.RegisterRootFolder(*root); ph::Failed(result)) return result;
  try {
    config_.LoadSettings(*store_, *root);
  } catch (const std::exception& e) {
    LOG(ERROR) << "The settings could not be read from the personal store: " << e.what();
    return ph::kErrFail;
  }
  // The progress window is made here already if the wizard runs, and OnConnection later finds it.
  // Boxes logged meanwhile wait until this function returns, because boxes lives until then.
  if (!Configured()) ui::RunConfigWizard(context_, ActiveWindow(), EnsureProgressWindow());
  return ph::kOk;
}

// Fills sinks_[0] and sinks_[1]; the order must match the commands in AdviseSinks.
ph::HResult COutlookAddin::BuildCommandBar(ph::CommandBars& bars) {
  if (const ph::HResult result = bars.Add("KORVEL", ph::BarPosition::kTop, false, true, bar_); ph::Failed(result)) {
    return result;
  }
  bar_->SetVisible(true);
  if (const ph::HResult result = AddButton(bar_->Controls(), kSynchronizeFace, kSynchronizeCaption,
                                           "Synchronize with Korvel", "Synchronize tag", sinks_[0].button);
      ph::Failed(result)) {
    return result;
  }
  return AddButton(bar_->Controls(), kSettingsFace, kSettingsCaption, "Setting options for Korvel", "Settings tag",
                   sinks_[1].button);
}

// Puts the Korvel popup on the host's Tools menu and fills sinks_[2] and sinks_[3]. The Tools menu
// is found by its id, not its caption, so the host's language does not matter.
ph::HResult COutlookAddin::BuildToolsMenu(ph::CommandBars& bars) {
  auto menuBar = bars.ActiveMenuBar();
  if (!menuBar) return ph::kErrNoInterface;
  auto tools = menuBar->FindControl(ph::kToolsMenuId);
  if (!tools || !tools->AsPopup()) return ph::kErrNoInterface;
  ph::CommandBarControls& controls = tools->AsPopup()->Controls();
  // The popup goes before the third entry when there are at least three, else before the first: 5
  // entries give 3, 2 entries give 1.
  const int before = controls.Count() >= 3 ? 3 : 1;
  if (const ph::HResult result = controls.Add(ph::ControlType::kPopup, ph::kCustomControlId, {}, before, true, menuPopup_);
      ph::Failed(result)) {
    return result;
  }
  menuPopup_->SetCaption("Korvel");
  menuPopup_->SetEnabled(true);
  menuPopup_->SetVisible(true);
  menuPopup_->SetBeginGroup(true);
  ph::CommandBarControls& items = menuPopup_->AsPopup()->Controls();
  if (const ph::HResult result = AddButton(items, kSynchronizeFace, kSynchronizeCaption, nullptr, nullptr, sinks_[2].button);
      ph::Failed(result)) {
    return result;
  }
  if (const ph::HResult result = AddButton(items, kSettingsFace, kSettingsCaption, nullptr, nullptr, sinks_[3].button);
      ph::Failed(result)) {
    return result;
  }
  menuPopup_->SetVisible(true);
  return ph::kOk;
}

// Connects each button to its command by index. If one is missing, the sinks before it are already
// advised; the RollBack that follows finds them by their cookies.
ph::HResult COutlookAddin::AdviseSinks() {
  const Command commands[4] = {Command::kSynchronize, Command::kSettings, Command::kSynchronize, Command::kSettings};
  for (int i = 0; i < 4; ++i) {
    ButtonSink& sink = sinks_[i];
    if (!sink.button || !sink.button->AsButton()) return ph::kErrUnexpected;
    // The target and the command are set before Advise, so a click finds them filled from the
    // start.
    sink.addin = this;
    sink.command = commands[i];
    sink.cookie = sink.button->AsButton()->Advise(sink);
  }
  return ph::kOk;
}

// Works from any stage of the start, since each step passes over what was never made. The run is
// stopped before the window goes, and the session is closed last, because a run may still use the
// store.
void COutlookAddin::RollBack() {
  RemoveUserInterface();
  StopRun();
  progress_.reset();
  tray_.reset();
  git_.Revoke();
  CloseSession();
}

// Sinks are unadvised while their buttons still exist, then the menu and bar are deleted, then the
// references dropped. A cookie of 0 means not advised, so a second call does nothing.
void COutlookAddin::RemoveUserInterface() {
  for (ButtonSink& sink : sinks_) {
    if (sink.cookie != 0 && sink.button && sink.button->AsButton()) sink.button->AsButton()->Unadvise(sink.cookie);
    sink.cookie = 0;
  }
  // The host may have removed the control already, so Deleted is asked first.
  if (menuPopup_ && !menuPopup_->Deleted()) menuPopup_->Delete();
  if (bar_ && !bar_->Deleted()) bar_->Delete();
  for (ButtonSink& sink : sinks_) sink.button.reset();
  menuPopup_.reset();
  bar_.reset();
}

// Makes the window on first use and returns the same one afterwards. The tray icon is made first
// because the window takes a reference to it.
ui::CSyncProgress& COutlookAddin::EnsureProgressWindow() {
  if (!progress_) {
    tray_ = services_.makeTray();
    progress_ = std::make_unique<ui::CSyncProgress>(config_, git_, runner_, *tray_);
    windows_.SetProgressWindow(progress_.get());
  }
  return *progress_;
}

bool COutlookAddin::Configured() const { return config_.Get(&AddinSettings::configured) != 0; }

// --- Commands -------------------------------------------------------------------------------

ph::HResult COutlookAddin::GetCustomUI(std::string_view, std::string* xml) {
  if (!xml) return ph::kErrPointer;
  const auto resource = FindResource(kRibbonXmlResource, "XML");
  // Without the resource the host gets an empty text and still kOk.
  xml->assign(resource ? *resource : std::string_view());
  return ph::kOk;
}

// The names are compared exactly, including case, and must match the callbacks named in the ribbon
// description.
ph::HResult COutlookAddin::InvokeAction(std::string_view name, const ph::RibbonControl&) {
  if (name == "SynchronizeClicked") return SynchronizeClicked();
  if (name == "SettingsClicked") return SettingsClicked();
  return ph::kErrUnknownName;
}

// The host gets kOk whatever the command did; its failures are logged in OnSynchronizeButtonClick.
ph::HResult COutlookAddin::SynchronizeClicked() {
  OnSynchronizeButtonClick();
  return ph::kOk;
}

ph::HResult COutlookAddin::SettingsClicked() {
  OnSettingsButtonClick();
  return ph::kOk;
}

void COutlookAddin::ButtonSink::Click(ph::CommandBarButton&, bool&) {
  // The target is null until AdviseSinks has set it.
  if (!addin) return;
  if (command == Command::kSynchronize) addin->OnSynchronizeButtonClick();
  else addin->OnSettingsButtonClick();
}

void COutlookAddin::OnSynchronizeButtonClick() {
  if (!store_) return;  // not connected (or disconnected): nothing to run on
  try {
    ui::SynchronizeCommand(context_, ActiveWindow(), EnsureProgressWindow());
  } catch (const std::exception& e) {
    LOG(ERROR) << "Synchronize failed: " << e.what();
  }
}

void COutlookAddin::OnSettingsButtonClick() {
  // As for Synchronize, CloseSession empties store_, so a late click does nothing.
  if (!store_) return;
  try {
    ui::SettingsCommand(context_, ActiveWindow(), EnsureProgressWindow(), runner_);
  } catch (const std::exception& e) {
    LOG(ERROR) << "Settings failed: " << e.what();
  }
}

// --- Shut-down ------------------------------------------------------------------------------

bool COutlookAddin::StopRun() {
  // The port first: a worker waiting for a prompt gets its Cancel, and nothing it asks later
  // waits for this thread, which now waits for the worker.
  port_.Shutdown();
  // The timer stops so that it starts no new run, and the dialogs close so that none stays open
  // over a window about to go.
  if (progress_) {
    progress_->StopAutoSyncTimer();
    progress_->CloseOwnedDialogs();
  }
  // Remembered for CloseSession, which must not log off under a running worker.
  workerEnded_ = worker_.Stop(services_.stopBound);
  if (!workerEnded_) {
    LOG(ERROR) << "The synchronization did not end within " << services_.stopBound.count()
               << " ms; the personal store stays open until it ends.";
  }
  return workerEnded_;
}

void COutlookAddin::CloseSession() {
  // Dropped even when the worker still runs; the commands then return at once, while the session
  // stays open for the worker.
  store_.reset();
  if (workerEnded_) session_.Logoff();
}

// The order matters: the run stops before the settings are saved, saving needs the interface table
// and the open store, and only then are the table revoked and the session closed.
ph::HResult COutlookAddin::OnDisconnection(ph::DisconnectMode, std::vector<std::string>&) {
  FirstFailure failure;
  // Every step runs whatever the one before did; the first failure is the result.
  auto step = [&](const char* what, const std::function<ph::HResult()>& run) {
    try {
      failure.Keep(run());
    } catch (const std::exception& e) {
      LOG(ERROR) << what << " failed while the add-in stopped: " << e.what();
      failure.Keep(ph::kErrFail);
    } catch (...) {
      LOG(ERROR) << what << " failed while the add-in stopped.";
      failure.Keep(ph::kErrFail);
    }
  };
  step("Unadvising the buttons", [&] {
    // A second collector, so that one button that fails to unadvise does not keep the others from
    // being tried.
    FirstFailure unadvise;
    if (connected_ && !usesRibbon_) {
      for (ButtonSink& sink : sinks_) {
        if (sink.cookie == 0 || !sink.button || !sink.button->AsButton()) continue;
        unadvise.Keep(sink.button->AsButton()->Unadvise(sink.cookie));
        // Cleared so that RemoveUserInterface does not unadvise the same sink again.
        sink.cookie = 0;
      }
    }
    connected_ = false;
    return unadvise.result();
  });
  step("Stopping the synchronization", [&] { return StopRun() ? ph::kOk : ph::kErrAbort; });
  step("Removing the tray icon", [&] {
    if (progress_) progress_->RemoveTrayIcon();
    return ph::kOk;
  });
  step("Deleting the temporary folder", [&] {
    config_.DeleteTemplateFolder();
    return ph::kOk;
  });
  // Without a store there is nothing to save to, which counts as success. Of the results of Save,
  // only 2 is reported as a failure.
  step("Saving the settings", [&] { return store_ && config_.Save(git_) == 2 ? ph::kErrFail : ph::kOk; });
  step("Revoking the interface table", [&] {
    git_.Revoke();
    return ph::kOk;
  });
  step("Closing the personal store", [&] {
    CloseSession();
    return ph::kOk;
  });
  // Detached after all steps, so that their errors could still reach the sink.
  MsgBoxSink::Instance().Detach();
  FlushAddinLog();
  return failure.result();
}

}  // namespace korvel::addin::module
