// SPDX-License-Identifier: Apache-2.0
// libFuzzer target: the add-in's reader of the server's reply forms. Every line goes through
// the classifier and each reply parser; a line of list records goes through the record
// parsers; nothing may crash, and the parsers' results stay inside their documented ranges.
#include <glog/logging.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "addin/deal_message.h"

using namespace korvel::addin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FLAGS_minloglevel = 3;  // the parsers log every skipped line
  FLAGS_logtostderr = true;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  CDealMessage message;
  ServerFolderRecord folder;
  std::size_t start = 0;
  int lines = 0;
  while (start <= input.size() && lines++ < 256) {
    std::size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view line = input.substr(start, end - start);
    start = end + 1;

    (void)ClassifyReply(line);
    (void)message.StatusFromText(line);
    (void)message.ParseListReply(line);
    std::string value(line);
    (void)message.ParseValueReply(value, true);
    if (value.size() > line.size()) std::abort();
    std::int32_t id = 0;
    std::int32_t second = 0;
    (void)message.ParseLoginReply(line, id, second);
    std::array<std::int32_t, 2> client{};
    (void)message.ParseClientOptions(line, client);
    std::array<std::int32_t, 3> server{};
    (void)message.ParseServerOptions(line, server);
    OleDate stamp{};
    (void)message.ParseNewFolderReply(line, id, stamp);
    (void)message.ParseNewItemReply(line, id, stamp);
    (void)ParseTimeStamp(line, stamp);

    RemoteItemRecord item;
    const int itemResult = message.ParseItemLine(line, item);
    if (itemResult != kLineEnd && itemResult != kLineRecord && itemResult != kLineSkipped) std::abort();
    UserListEntry user;
    const int userResult = message.ParseUserLine(line, user);
    if (userResult != kLineEnd && userResult != kLineRecord && userResult != kLineSkipped) std::abort();
    // Folder records span lines: the parser keeps the record being read between them.
    const int folderResult = message.ParseFolderRecord(line, folder);
    if (folderResult != kLineEnd && folderResult != kLineMore && folderResult != kRecordComplete &&
        folderResult != kLineSkipped) {
      std::abort();
    }
    (void)message.GetValueNumber("ID");
    (void)SplitText(line, '\x01');
  }
  return 0;
}
