// SPDX-License-Identifier: Apache-2.0
#pragma once
// The add-in windows' texts that more than one window shows, or that tests compare.
namespace korvel::addin::ui::text {

// Holds the shared window texts as plain literals, which the windows turn into a QString when they
// show them. As inline constants they have a single definition however many sources include them.
inline constexpr const char* kSettingsTitle = "Settings";
inline constexpr const char* kConnectFailed = "Connect failed!";
inline constexpr const char* kLoginFailed = "Login failed!";
inline constexpr const char* kPasswordIncorrect = "Login password is incorrect.";
inline constexpr const char* kSpecifyServer = "Please specify the server address and port";
inline constexpr const char* kServerGuidFailed = "Get server GUID failed";
inline constexpr const char* kSpecifyUser = "Please specify a user";
inline constexpr const char* kSelectUserTitle = "Select user";
inline constexpr const char* kSelectUserEntry = "<Select User>";
inline constexpr const char* kUseSsl = "Use SSL Encryption";
// %1 is the place for the folder's path; the caller must fill it with QString::arg before showing
// the text.
inline constexpr const char* kLogFolderNote = "Note that the log files will appear in the folder\n%1";
// The folder page shows this when the login ends with the wrong-password status.
inline constexpr const char* kPasswordOrNameWrong =
    "Your login name or password was incorrect! Public Folders synchronization will now terminate.";
// The folder page shows this for its other login failures, except a stopped run, and also when
// merging the shares fails.
inline constexpr const char* kCannotConnect =
    "Failed to connect to the Korvel server! Please ask your administrator to check that the Korvel server is "
    "running and that your computer has been correctly configured to talk to the server.";
// Names two causes because the folder page shows it both when the access query fails and when it
// reports no right.
inline constexpr const char* kNoAccessRight =
    "You do not have permission to set access rights for your folders,\nor the folder has been deleted on the "
    "server!";
// The settings command shows this in place of the sheet or the wizard.
inline constexpr const char* kSettingsBusy =
    "A synchronization currently in progress.\nYou can't open the Settings dialog at this time.";
inline constexpr const char* kSaveFailed =
    "The settings could not be saved in the personal store. Please check that the store can be written, and try "
    "again.";

}  // namespace korvel::addin::ui::text
