// SPDX-License-Identifier: Apache-2.0
#pragma once
// The client setup file "KorvelClient.in_" in the "KorvelClient" folder of the program folder,
// which an installation of the add-in copies as its KorvelClient.ini: section [Connection], key
// Servers (the server's address) and DefaultPort (its standard port). Other keys of the file stay
// as they are. The folder is never created: without it there is nothing to write.
//
// Thread rule: UI thread only (the console's).
#include <string>

namespace korvel::console {

enum class ClientTemplateResult { kWritten, kNoFolder, kFailed };

// address: the Server page's interface; every interface writes the machine's address instead.
// kFailed leaves the reason in error.
ClientTemplateResult WriteClientTemplate(const std::string& programFolder, const std::string& address, int port,
                                         std::string& error);

}  // namespace korvel::console
