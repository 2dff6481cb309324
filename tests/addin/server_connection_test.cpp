// SPDX-License-Identifier: Apache-2.0
#include "addin/server_connection.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/protocol/frame_packet.h"
#include "platform/base/clock.h"
#include "platform/base/local_address.h"
#include "tests/addin/scripted_server.h"
#include "tests/support/tls_test_certs.h"

namespace korvel::addin {
namespace {

using testing::ScriptedServer;
using testing::ScriptStep;
using testing::VersionStep;
using testing::Wire;

// Reads as year, month, day, hour, minute, second and milliseconds: 1 February 2013, 01:41:52.123.
// The MakeUtcTime checks below spell out the same moment.
constexpr const char* kStamp = "20130201014152123";

// The default reply time-out of five seconds is shorter than the scripted server's ten, so the
// client gives up on a missing reply before the server gives up on the client.
ServerConnectionOptions TestOptions(std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  ServerConnectionOptions options;
  options.replaceLoopbackAddress = false;  // tests stay on 127.0.0.1
  options.replyTimeout = timeout;
  return options;
}

// compressBound gives the worst-case size for the buffer; compress then writes the real length
// into size, and the vector is cut to it.
std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data) {
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  std::vector<std::uint8_t> out(size);
  EXPECT_EQ(compress(out.data(), &size, data.data(), static_cast<uLong>(data.size())), Z_OK);
  out.resize(size);
  return out;
}

// The buffer is exactly as large as the expected item. Longer data makes uncompress fail, and
// shorter data is caught by the length check.
std::vector<std::uint8_t> Expand(const std::vector<std::uint8_t>& packed, std::size_t size) {
  std::vector<std::uint8_t> out(size);
  uLongf length = static_cast<uLongf>(size);
  EXPECT_EQ(uncompress(out.data(), &length, packed.data(), static_cast<uLong>(packed.size())), Z_OK);
  EXPECT_EQ(length, size);
  return out;
}

std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// A download frame as the server writes it: its data part is stored compressed as uploaded.
std::string DownloadFrame(std::int32_t itemId, const std::vector<std::uint8_t>& item,
                          std::int32_t announcedSize = -1) {
  common::CFramePacket frame;
  frame.itemId = itemId;
  frame.userId = 3;
  frame.folderId = 12;
  frame.timeStamp = kStamp;
  // The default of -1 stands for the item's true size. Zero or more is announced as given, so a
  // test can make the header disagree with the data, including with a size of 0.
  frame.dataSize = announcedSize >= 0 ? announcedSize : static_cast<std::int32_t>(item.size());
  // The header text is built from the fields at this moment, so they have to be filled in before
  // this call.
  frame.SetHeaderText(frame.FormatDownloadHeader());
  frame.TextToBytes();
  if (!item.empty()) frame.SetData(Compress(item));
  const std::vector<std::uint8_t>& bytes = frame.Serialize();
  return {bytes.begin(), bytes.end()};
}

// A frame whose header is the given text, with the item's compressed bytes.
std::string FrameWithHeader(const std::string& header, const std::vector<std::uint8_t>& item) {
  // Skips the field formatting of DownloadFrame, which lets a test send a header with missing
  // fields around otherwise good data.
  common::CFramePacket frame;
  frame.SetHeaderText(header);
  frame.TextToBytes();
  frame.SetData(Compress(item));
  const std::vector<std::uint8_t>& bytes = frame.Serialize();
  return {bytes.begin(), bytes.end()};
}

std::vector<std::uint8_t> RandomBytes(std::size_t size) {
  // The fixed seed makes each run upload the same bytes, so a failure can be repeated.
  std::mt19937 generator(20130201);
  std::vector<std::uint8_t> bytes(size);
  for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(generator());
  return bytes;
}

// Runs a script against a fresh connection, calls the client, then checks that the server
// received exactly the script's request bytes.
void RunScript(std::vector<ScriptStep> steps, const std::function<void(CServerConnection&)>& call,
               ServerConnectionOptions options = TestOptions()) {
  // Connect itself sends the version request, so its exchange has to come before the steps of the
  // caller, who leaves it out of the script.
  steps.insert(steps.begin(), VersionStep());
  ScriptedServer server(steps);
  CServerConnection client(options);
  ASSERT_EQ(client.Connect("127.0.0.1", server.port(), std::chrono::seconds(5)), 1) << client.GetLastErrorText();
  call(client);
  // The server keeps reading until the client closes, so disconnecting first lets Finish return at
  // once. It also means that bytes sent beyond the script are part of the comparison.
  client.Disconnect();
  EXPECT_EQ(server.Finish(), server.ExpectedBytes());
}

// One command exchange: the steps that follow the version exchange, and the client calls that
// should produce them. An empty step list states that the calls send nothing.
struct CommandCase {
  const char* name;
  std::vector<ScriptStep> steps;
  std::function<void(CServerConnection&)> call;
};

TEST(ServerConnectionCommands, RequestBytesAndParsedResults) {
  const CommandCase cases[] = {
      {"GetServerGUID",
       {{Wire("GetServerGUID"), Wire("OK {8E1A-77}")}},
       [](CServerConnection& c) {
         std::string guid;
         EXPECT_EQ(c.GetServerGUID(guid), 0);
         EXPECT_EQ(guid, "{8E1A-77}");
       }},
      {"Login",
       {{Wire("Login\x01j\xC3\xB6rg\x01secret"), Wire("OK 12 0")}},
       [](CServerConnection& c) {
         EXPECT_EQ(c.Login("j\xC3\xB6rg", "secret"), 0);
         // The two numbers of the reply \"OK 12 0\" become the user ID and the login value, in
         // that order.
         EXPECT_EQ(c.GetUserID(), 12);
         EXPECT_EQ(c.GetLoginValue(), 0);
       }},
      {"Login with an empty password",
       {{Wire("Login\x01jo\x01NULL"), Wire("NO\x05")}},
       [](CServerConnection& c) {
         // An empty password travels as the word NULL, so the request keeps its third field. The
         // refusal code 5 becomes 106, and the user ID stays at -1.
         EXPECT_EQ(c.Login("jo", ""), 106);
         EXPECT_EQ(c.GetUserID(), -1);
       }},
      {"Login with a control character in the name",
       {{Wire("Login\x01jo\x01pw"), Wire("OK 3 0")}},
       [](CServerConnection& c) { EXPECT_EQ(c.Login("j\no\x01", "pw"), 0); }},
      {"Login with a line break in the password sends nothing",
       {},
       [](CServerConnection& c) {
         // A password is refused with 100 rather than stripped like the name in the case above,
         // since a shortened password would be a different one. Sent as it is, the text after the
         // line break would reach the server as a command line of its own.
         EXPECT_EQ(c.Login("jo", "pw\nDeleteFolder 5"), 100);
         EXPECT_TRUE(c.IsConnected());
       }},
      {"Login of an unknown user",
       {{Wire("Login\x01nobody\x01x"), Wire("NOUSER\x01")}},
       [](CServerConnection& c) { EXPECT_EQ(c.Login("nobody", "x"), 107); }},
      {"GetServerTime",
       {{Wire("GetServerTime 0"), Wire(std::string("OK ") + kStamp)}},
       [](CServerConnection& c) {
         std::string stamp;
         EXPECT_EQ(c.GetServerTime(stamp, 0), 0);
         EXPECT_EQ(stamp, kStamp);
       }},
      {"GetClientOptions",
       {{Wire("GetClientOptions"), Wire("OK 1 15")}},
       [](CServerConnection& c) {
         std::array<std::int32_t, 2> values{};
         EXPECT_EQ(c.GetClientOptions(values), 0);
         EXPECT_EQ(values, (std::array<std::int32_t, 2>{1, 15}));
       }},
      {"GetServerOptions",
       {{Wire("GetServerOptions"), Wire("OK 2 4 1")}},
       [](CServerConnection& c) {
         std::array<std::int32_t, 3> values{};
         EXPECT_EQ(c.GetServerOptions(values), 0);
         // The reply's order is not the array's order: of \"2 4 1\" the last number goes to index
         // 0, and 2 and 4 follow it.
         EXPECT_EQ(values, (std::array<std::int32_t, 3>{1, 2, 4}));
       }},
      {"GetListUsers",
       {{Wire("GetListUsers"), Wire("OK\x01\n3\x01jo\x01Jo Smith\n4\x01" "an\x01\n7\nOK\x02\n")}},
       [](CServerConnection& c) {
         std::vector<UserListEntry> users;
         EXPECT_EQ(c.GetListUsers(users), 0);
         // Three lines arrive, but the one holding just 7 has no name fields and is dropped. The
         // line for \"an\" ends with a separator, so its full name counts as present and empty.
         ASSERT_EQ(users.size(), 2u);
         EXPECT_EQ(users[0].ID, 3);
         EXPECT_EQ(users[0].FullName, "Jo Smith");
         EXPECT_EQ(users[1].UserName, "an");
         EXPECT_EQ(users[1].FullName, "");
       }},
      {"GetListFolders",
       {{Wire("GetListFolders"),
         Wire(std::string("OK\x01\n") +
              "ID\x01" "9\nParentID\x01-1\nUserID\x01-1\nTimeStamp\x01" + kStamp +
              "\nFolderType\x01" "2\nAccess\x01" "15\nFolderName\x01Public \xC3\xA4\nEnd\x01\n" +
              "ID\x01" "10\nParentID\x01" "9\nFolderName\x01No owner\nEnd\x01\n" +
              "ID\x01" "11\nParentID\x01" "9\nUserID\x01" "3\nTimeStamp\x01" + kStamp +
              "\nFolderType\x01" "1\nAccess\x01" "1\nFolderName\x01" "End\x01\nEnd\x01\nOK\x02")}},
       [](CServerConnection& c) {
         std::vector<ServerFolderRecord> folders;
         EXPECT_EQ(c.GetListFolders(folders), 0);
         ASSERT_EQ(folders.size(), 2u);  // the record without UserID is dropped
         EXPECT_EQ(folders[0].ID, 9);
         EXPECT_EQ(folders[0].UserID, -1);
         EXPECT_EQ(folders[0].FolderName, "Public \xC3\xA4");
         EXPECT_EQ(folders[0].TimeStamp, kStamp);
         EXPECT_EQ(folders[1].ID, 11);
         EXPECT_EQ(folders[1].ParentID, 9);
         // A record ends at a line that consists of End and the separator. Here the same text is
         // the value of a FolderName line, so it must be taken as the name and must not cut the
         // record short.
         EXPECT_EQ(folders[1].FolderName, "End\x01");
         EXPECT_EQ(folders[1].Access, 1);
       }},
      {"GetListFolders, empty",
       {{Wire("GetListFolders"), Wire("NO\x02")}},
       [](CServerConnection& c) {
         // The vector starts with one element to show that the call empties it. For a list request
         // the code 2 means there is nothing to list, which counts as success.
         std::vector<ServerFolderRecord> folders(1);
         EXPECT_EQ(c.GetListFolders(folders), 0);
         EXPECT_TRUE(folders.empty());
       }},
      {"GetListItems",
       {{Wire("GetListItems"), Wire(std::string("OK\x01\n5 ") + kStamp + "\n6\n8 " + kStamp + "\nOK\x02\n")}},
       [](CServerConnection& c) {
         std::vector<RemoteItemRecord> items;
         EXPECT_EQ(c.GetListItems(items), 0);
         ASSERT_EQ(items.size(), 2u);  // the line without a stamp is skipped, not repeated
         EXPECT_EQ(items[0].ItemID, 5);
         EXPECT_EQ(items[1].ItemID, 8);
         EXPECT_EQ(items[1].TimeStamp, kStamp);
       }},
      {"GetListItems without access",
       {{Wire("GetListItems"), Wire("NO\x04")}},
       [](CServerConnection& c) {
         std::vector<RemoteItemRecord> items;
         EXPECT_EQ(c.GetListItems(items), 104);
       }},
      {"GetFolderAccess",
       {{Wire("GetFolderAccess 5 3"), Wire("OK -1")}},
       [](CServerConnection& c) {
         // Starting from 99 shows that the -1 was parsed from the reply. A negative level is a
         // regular value here and not an error.
         std::int32_t level = 99;
         EXPECT_EQ(c.GetFolderAccess(5, 3, level), 0);
         EXPECT_EQ(level, -1);
       }},
      {"SetFolderAccess",
       {{Wire("SetFolderAccess 5 3 7"), Wire("OK\x03\n")}},
       [](CServerConnection& c) { EXPECT_EQ(c.SetFolderAccess(5, 3, 7), 0); }},
      {"DeleteFolder",
       {{Wire("DeleteFolder 5"), Wire("NO\x04")}},
       [](CServerConnection& c) { EXPECT_EQ(c.DeleteFolder(5), 104); }},
      {"DeleteItem of a missing item",
       {{Wire("DeleteItem 8"), Wire("NO\x02")}},
       [](CServerConnection& c) { EXPECT_EQ(c.DeleteItem(8), 0); }},
      {"SetCurrentFolder",
       {{Wire("SetCurrentFolder 12"), Wire("OK\x03")}},
       [](CServerConnection& c) { EXPECT_EQ(c.SetCurrentFolder(12), 0); }},
      {"NewFolder",
       {{Wire("NewFolder\nFolderName\x01Team\nParentID\x01-1\nOwner\x01" "3\nFolderType\x01" "2\n"
              "FolderTypeEx\x01" "0\nDescription\x01\nSystemFolder\x01" "1\nEnd\x01"),
         Wire(std::string("OK 9 ") + kStamp + "\n")}},
       [](CServerConnection& c) {
         NewFolderRequest request;
         // The line break is taken out and the name is sent as \"Team\". The request holds one
         // field per line, so a break inside a value would split it into two lines.
         request.FolderName = "Te\nam";
         request.ParentID = -1;
         request.Owner = 3;
         request.FolderType = 2;
         request.SystemFolder = 1;
         std::int32_t id = 0;
         OleDate stamp = 0;
         EXPECT_EQ(c.NewFolder(id, stamp, request), 0);
         EXPECT_EQ(id, 9);
         // The stamp is handed out as an OleDate; converting it back has to give the same
         // millisecond, so no precision may be lost on the way.
         EXPECT_EQ(FromOleDate(stamp), platform::base::MakeUtcTime(2013, 2, 1, 1, 41, 52, 123));
       }},
      {"NewFolder of an existing folder",
       {{Wire("NewFolder\nFolderName\x01X\nParentID\x01-1\nOwner\x01" "0\nFolderType\x01" "0\n"
              "FolderTypeEx\x01" "0\nDescription\x01\nSystemFolder\x01" "0\nEnd\x01"),
         Wire("NO\x02")}},
       [](CServerConnection& c) {
         NewFolderRequest request;
         request.FolderName = "X";
         std::int32_t id = 0;
         OleDate stamp = 0;
         // The same code 2 gives 0 for DeleteItem and for an empty list, but here the caller would
         // be left without a folder ID, so it becomes 101.
         EXPECT_EQ(c.NewFolder(id, stamp, request), 101);  // no ID came: not a success
       }},
      {"CommitFolders",
       {{Wire("CommitFolders\n5\x01-1\x01" "A\n6\x01" "5\x01" "B\n7\x01" "5\x01" "C\nEnd\x01"),
         Wire(std::string("OK\x01\n6 ") + kStamp + "\nOK\x02")}},
       [](CServerConnection& c) {
         std::vector<CommitEntry> entries(3);
         entries[0] = {5, -1, "A", 1.0, 0};
         entries[1] = {6, 5, "B", 1.0, 0};
         // The separator at the end of the name is stripped, so the request line reads 7, 5 and
         // \"C\".
         entries[2] = {7, 5, "C\x01", 1.0, 0};
         EXPECT_EQ(c.CommitFolders(entries), 0);
         EXPECT_EQ(entries[0].Result, 0);
         // The reply names just the folders that were applied, matched by ID. Folder 6 gets Result
         // 1 and the new stamp; 5 and 7 are not named, so they keep Result 0 and, as checked for
         // 7, the old stamp of 1.0.
         EXPECT_EQ(entries[1].Result, 1);
         EXPECT_EQ(FromOleDate(entries[1].TimeStamp), platform::base::MakeUtcTime(2013, 2, 1, 1, 41, 52, 123));
         EXPECT_EQ(entries[2].Result, 0);
         EXPECT_EQ(entries[2].TimeStamp, 1.0);
       }},
      {"CommitFolders with nothing applied",
       {{Wire("CommitFolders\n5\x01-1\x01" "A\nEnd\x01"), Wire("OK\x03")}},
       [](CServerConnection& c) {
         std::vector<CommitEntry> entries(1);
         entries[0] = {5, -1, "A", 0, 0};
         // A plain OK in place of a list is also a success; it means that no entry was applied.
         EXPECT_EQ(c.CommitFolders(entries), 0);
         EXPECT_EQ(entries[0].Result, 0);
       }},
      {"CommitFolders without entries sends nothing",
       {},
       [](CServerConnection& c) {
         std::vector<CommitEntry> entries;
         // With no entries the call returns 0 before writing. A stray request would appear in
         // RunScript's byte comparison, because this script holds nothing but the version
         // exchange.
         EXPECT_EQ(c.CommitFolders(entries), 0);
       }},
  };
  for (const CommandCase& c : cases) {
    SCOPED_TRACE(c.name);
    RunScript(c.steps, c.call);
  }
}

TEST(ServerConnectionItems, DownloadExpandsTheItem) {
  // 5011 bytes, mostly one repeated letter, so the compressed part is far shorter than the item
  // and mixing up the two lengths would show.
  const std::vector<std::uint8_t> item = Bytes(std::string(5000, 'x') + "end of item");
  const std::string frame = DownloadFrame(7, item);
  // Without and with two stray bytes before the marker.
  for (const std::string& prefix : {std::string(), std::string("\x7F\x00", 2)}) {
    // The trace prints the prefix length, 0 or 2. The second prefix contains a zero byte, which is
    // why it is built with an explicit length.
    SCOPED_TRACE(prefix.size());
    RunScript({{Wire("GetItem 7"), prefix + frame}}, [&](CServerConnection& c) {
      CFramePacket packet;
      ASSERT_EQ(c.GetItem(7, &packet), 0);
      EXPECT_EQ(packet.ItemID(), 7);
      EXPECT_EQ(packet.UserID(), 3);
      EXPECT_EQ(packet.FolderID(), 12);
      EXPECT_EQ(packet.TimeStamp(), kStamp);
      const ItemPayload payload = packet.TakePayload();
      // dataSize is the expanded size, 5011, not the number of bytes that travelled in the frame.
      EXPECT_EQ(payload.dataSize, static_cast<std::int32_t>(item.size()));
      EXPECT_EQ(payload.data, item);
      EXPECT_TRUE(c.IsConnected());
    });
  }
}

TEST(ServerConnectionItems, UnreadableItemGives110AndTheConnectionGoesOn) {
  // The refusal is recognised without waiting for the time-out. The list's end and DeleteItem's
  // reply end with an empty line of their own, which is still in the stream when a frame comes.
  const std::vector<std::uint8_t> item = Bytes("item 8");
  // Four 0xFF bytes in place of a frame are the server's refusal of one item. They are consumed
  // completely, so DeleteItem and the next GetItem on the same connection still get their own
  // replies.
  RunScript({{Wire("GetListItems"), Wire(std::string("OK\x01\n7 ") + kStamp + "\n8 " + kStamp + "\nOK\x02\n")},
             {Wire("GetItem 7"), std::string(4, '\xFF')},
             {Wire("DeleteItem 7"), Wire("OK\x03\n")},
             {Wire("GetItem 8"), DownloadFrame(8, item)}},
            [&](CServerConnection& c) {
              std::vector<RemoteItemRecord> items;
              EXPECT_EQ(c.GetListItems(items), 0);
              CFramePacket packet;
              EXPECT_EQ(c.GetItem(7, &packet), 110);
              EXPECT_EQ(c.GetLastResult(), 110);
              EXPECT_EQ(c.DeleteItem(7), 0);
              EXPECT_EQ(c.GetItem(8, &packet), 0);
              EXPECT_EQ(packet.Data(), item);
            },
            TestOptions(std::chrono::seconds(1)));
}

TEST(ServerConnectionItems, MissingFrameTimesOutWith110) {
  // The two bytes are the frame marker and the first of the four length bytes, so the client has
  // begun a frame that never gets finished. The 200 ms limit keeps the wait short.
  RunScript({{Wire("GetItem 7"), std::string("\x01\x20", 2)}}, [](CServerConnection& c) {
    CFramePacket packet;
    EXPECT_EQ(c.GetItem(7, &packet), 110);
    EXPECT_FALSE(c.IsConnected());  // the rest may still come: the stream is out of step
  }, TestOptions(std::chrono::milliseconds(200)));
}

// Each damaged download returns 103, but the connection's fate differs. It stays open when the
// frame for the requested item was read whole and just its size or data is wrong. It closes when
// the bytes are not the awaited frame, because what follows can't be matched to a request.
TEST(ServerConnectionItems, DamagedDownloadsGive103) {
  const std::vector<std::uint8_t> item = Bytes("an item of some bytes");
  struct Case {
    const char* name;
    std::string reply;
    std::uint32_t maxItemBytes;
    bool staysConnected;
  };
  // The item has 21 bytes. The first case announces 100, the second 0, and the third tells the
  // truth but allows no more than 8. The header with four fields holds item, user, folder and
  // size, with no time stamp before the size.
  const Case cases[] = {
      {"expands to less than DataSize", DownloadFrame(7, item, 100), kDefaultMaxItemBytes, true},
      {"DataSize 0 with data", DownloadFrame(7, item, 0), kDefaultMaxItemBytes, true},
      {"DataSize above the maximum", DownloadFrame(7, item), 8, true},
      {"another item's frame", DownloadFrame(8, item), kDefaultMaxItemBytes, false},
      {"header with four fields", FrameWithHeader("7\x01" "3\x01" "12\x01" "21", item), kDefaultMaxItemBytes, false},
      {"no marker", std::string(5, '\x20'), kDefaultMaxItemBytes, false},
      {"frame longer than the maximum",
       std::string("\x01\xFF\xFF\xFF\x7F", 5), kDefaultMaxItemBytes, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerConnectionOptions options = TestOptions();
    options.maxItemBytes = c.maxItemBytes;
    // Lowered to 1048576 bytes so that the last case is rejected from its length field alone,
    // without waiting for data that never comes.
    options.maxFrameBytes = 1024 * 1024;
    RunScript({{Wire("GetItem 7"), c.reply}}, [&](CServerConnection& conn) {
      CFramePacket packet;
      EXPECT_EQ(conn.GetItem(7, &packet), 103);
      // The caller's packet must not keep parts of a rejected frame; -1 is its item ID when it
      // holds no item.
      EXPECT_EQ(packet.ItemID(), -1);
      EXPECT_EQ(conn.IsConnected(), c.staysConnected);
    }, options);
  }
}

TEST(ServerConnectionItems, UploadsRandomDataWithItsDataPart) {
  const std::vector<std::uint8_t> item = RandomBytes(64 * 1024);
  // An upload takes two exchanges: NewItem is answered with the go-ahead, code 4, and then the
  // frame is answered with the new ID and stamp. The script is run by hand here because the test
  // needs the server's Frames afterwards, which RunScript doesn't give out.
  std::vector<ScriptStep> steps = {VersionStep(),
                                   {Wire("NewItem"), Wire("OK\x04")},
                                   {"", Wire(std::string("OK 21 ") + kStamp), true}};
  ScriptedServer server(steps);
  CServerConnection client(TestOptions());
  ASSERT_EQ(client.Connect("127.0.0.1", server.port(), std::chrono::seconds(5)), 1);
  ItemPayload payload;
  payload.UserID = 3;
  payload.FolderID = 12;
  payload.data = item;
  payload.dataSize = static_cast<std::int32_t>(item.size());
  CFramePacket frame;
  ASSERT_TRUE(frame.SetRequest(payload));
  std::int32_t id = 0;
  OleDate stamp = 0;
  EXPECT_EQ(client.NewItem(&frame, id, stamp), 0);
  EXPECT_EQ(id, 21);
  EXPECT_EQ(FromOleDate(stamp), platform::base::MakeUtcTime(2013, 2, 1, 1, 41, 52, 123));
  client.Disconnect();
  // Has to come before Frames: the server thread fills that vector, and Finish joins the thread.
  server.Finish();

  ASSERT_EQ(server.Frames().size(), 1u);
  const common::ReceivedFrame& received = server.Frames()[0];
  common::CFramePacket parsed;
  ASSERT_TRUE(parsed.Parse(received.totalLength, received.rest.data(), received.rest.size()));
  // An upload header has three fields: user 3, folder 12 and the expanded size. There is no item
  // ID or stamp in it, since both come back in the reply.
  EXPECT_EQ(parsed.HeaderText(), "3\x01" "12\x01" "65536");
  EXPECT_EQ(parsed.dataSize, 65536);
  // The data part is longer than the 65536 bytes announced, so neither side may take DataSize as
  // the length of the data on the wire.
  ASSERT_GT(parsed.ReceivedDataLength(), item.size());  // random data does not shrink
  EXPECT_EQ(Expand(parsed.ReceivedData(), item.size()), item);
}

TEST(ServerConnectionItems, UpdateTakesTheNewStamp) {
  RunScript({{Wire("UpdateItem 21"), Wire("OK\x04")}, {"", Wire("OK 21 20240229235959999"), true}},
            [](CServerConnection& c) {
              // User and folder are left at their defaults; the item is named by the command line,
              // UpdateItem 21, and SetRequest accepts the payload with data alone.
              ItemPayload payload;
              payload.data = Bytes("changed item");
              CFramePacket frame;
              ASSERT_TRUE(frame.SetRequest(payload));
              OleDate stamp = 0;
              EXPECT_EQ(c.UpdateItem(21, &frame, stamp), 0);
              // The last millisecond of a leap day: rounding up in the OleDate conversion would
              // move the stamp to 1 March.
              EXPECT_EQ(FromOleDate(stamp), platform::base::MakeUtcTime(2024, 2, 29, 23, 59, 59, 999));
            });
}

TEST(ServerConnectionItems, RefusedUploadFrameClosesTheConnection) {
  RunScript({{Wire("UpdateItem 21"), Wire("OK\x04")}, {"", Wire("NO\x06"), true}}, [](CServerConnection& c) {
    ItemPayload payload;
    payload.data = Bytes("changed item");
    CFramePacket frame;
    ASSERT_TRUE(frame.SetRequest(payload));
    OleDate stamp = 5;
    EXPECT_EQ(c.UpdateItem(21, &frame, stamp), 108);
    // A refused update leaves the caller's stamp untouched, so the 5 set before the call is still
    // there.
    EXPECT_EQ(stamp, 5);
    EXPECT_FALSE(c.IsConnected());
    // Once the connection is closed, a command returns 103 without writing. The script has no step
    // for DeleteItem, so a byte sent for it would break the comparison.
    EXPECT_EQ(c.DeleteItem(21), 103);
  });
}

TEST(ServerConnectionItems, FrameThatCannotBeBuiltIsNotSent) {
  // The argument checks come before the command line goes out. If NewItem were sent first, the
  // server would be left waiting for a frame and the connection would be out of step; here it
  // stays usable.
  RunScript({}, [](CServerConnection& c) {
    CFramePacket frame;
    EXPECT_FALSE(frame.SetRequest(ItemPayload{}));  // no data
    std::int32_t id = 0;
    OleDate stamp = 0;
    EXPECT_EQ(c.NewItem(&frame, id, stamp), 101);
    EXPECT_EQ(c.NewItem(nullptr, id, stamp), 101);
    EXPECT_EQ(c.GetItem(1, nullptr), 101);
    EXPECT_TRUE(c.IsConnected());
  });
}

TEST(ServerConnectionProtocol, ReplyThatDoesNotFitClosesTheConnection) {
  struct Case {
    const char* name;
    std::string reply;
  };
  // A list opener, a go-ahead or a bare text in answer to SetCurrentFolder would leave the
  // rest of the reply to be read as the answer to the next command.
  const Case cases[] = {{"list", Wire("OK\x01\n5 x\nOK\x02")},
                        {"go-ahead", Wire("OK\x04")},
                        {"text", Wire("hello")},
                        {"overlong", Wire(std::string(5000, 'O'))}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each of these replies may be fine elsewhere, such as the go-ahead in an upload, but this
    // command expects a plain result. The client closes instead of trying to find where the reply
    // ends.
    RunScript({{Wire("SetCurrentFolder 12"), c.reply}}, [](CServerConnection& conn) {
      EXPECT_EQ(conn.SetCurrentFolder(12), 103);
      EXPECT_FALSE(conn.IsConnected());
      EXPECT_FALSE(conn.GetLastErrorText().empty());
      std::vector<RemoteItemRecord> items;
      EXPECT_EQ(conn.GetListItems(items), 103);  // nothing more is sent
    });
  }
}

TEST(ServerConnectionProtocol, ListsLongerThanTheLimitCloseTheConnection) {
  ServerConnectionOptions options = TestOptions();
  // With a limit of 3, two item lines and the end line just fit. The opening line is not counted,
  // and a third item line makes four.
  options.maxListLines = 3;  // the end line counts
  const std::string line = std::string("5 ") + kStamp + "\n";
  // At the limit the list is read whole and the connection goes on.
  RunScript({{Wire("GetListItems"), Wire("OK\x01\n" + line + line + "OK\x02")},
             {Wire("SetCurrentFolder 2"), Wire("OK\x03")}},
            [](CServerConnection& c) {
              std::vector<RemoteItemRecord> items;
              EXPECT_EQ(c.GetListItems(items), 0);
              EXPECT_EQ(items.size(), 2u);
              // A further command on the same connection shows that the end line was consumed and
              // nothing of the list is left in the stream.
              EXPECT_EQ(c.SetCurrentFolder(2), 0);
            },
            options);
  struct Case {
    const char* name;
    ScriptStep step;
    std::function<int(CServerConnection&)> call;
  };
  // Three commands with separate list handling get three lines and an end line, one more than
  // allowed. The second case shows that lines the parser skips count as well, so a list of useless
  // lines can't go on without end.
  const Case cases[] = {
      {"items", {Wire("GetListItems"), Wire("OK\x01\n" + line + line + line + "OK\x02")},
       [](CServerConnection& c) {
         std::vector<RemoteItemRecord> items;
         const int status = c.GetListItems(items);
         // The lines read before the limit was hit are not handed out: a partial list would look
         // to the caller like a complete one.
         EXPECT_TRUE(items.empty());
         return status;
       }},
      {"lines that are all skipped", {Wire("GetListUsers"), Wire("OK\x01\nx\ny\nz\nOK\x02")},
       [](CServerConnection& c) {
         std::vector<UserListEntry> users;
         return c.GetListUsers(users);
       }},
      {"commit results",
       {Wire("CommitFolders\n5\x01-1\x01" "A\nEnd\x01"), Wire("OK\x01\n" + line + line + line + "OK\x02")},
       [](CServerConnection& c) {
         std::vector<CommitEntry> entries(1);
         entries[0] = {5, -1, "A", 0, 0};
         const int status = c.CommitFolders(entries);
         // The reply does name folder 5, yet its Result stays 0, so results are taken over after
         // the list has been read whole and not line by line.
         EXPECT_EQ(entries[0].Result, 0);
         return status;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunScript({c.step}, [&](CServerConnection& conn) {
      EXPECT_EQ(c.call(conn), 103);
      EXPECT_FALSE(conn.IsConnected());
      EXPECT_FALSE(conn.GetLastErrorText().empty());
    }, options);
  }
}

TEST(ServerConnectionProtocol, ListsLargerThanTheByteLimitCloseTheConnection) {
  ServerConnectionOptions options = TestOptions();
  const std::string line = std::string("5 ") + kStamp + "\n";
  // Each line counts with CR LF: the opening line, two item lines and the closing line.
  options.maxListBytes = 5 + 2 * (line.size() + 1) + 5;
  RunScript({{Wire("GetListItems"), Wire("OK\x01\n" + line + line + "OK\x02")},
             {Wire("GetListItems"), Wire("OK\x01\n" + line + line + line + "OK\x02")}},
            [](CServerConnection& c) {
              std::vector<RemoteItemRecord> items;
              // Both lists use one connection, and together they exceed the limit by far. That the
              // first one passes at 52 bytes and the second fails at its own 73 fits a count kept
              // per list.
              EXPECT_EQ(c.GetListItems(items), 0);
              EXPECT_EQ(items.size(), 2u);
              // Cleared by the test so that the check below shows what the failed call put in, not
              // what the first call left.
              items.clear();
              EXPECT_EQ(c.GetListItems(items), 103);
              EXPECT_TRUE(items.empty());
              EXPECT_FALSE(c.IsConnected());
            },
            options);
}

TEST(ServerConnectionProtocol, ConnectNeedsTheVersionReply) {
  // The first reply lacks the second version field and the other is a plain OK. Both arrive
  // intact, but a connection counts as made only when both parts are there.
  const std::string replies[] = {Wire("Version 1.1"), Wire("OK\x03")};
  for (const std::string& reply : replies) {
    ScriptedServer server({{Wire("Version"), reply}});
    CServerConnection client(TestOptions());
    EXPECT_EQ(client.Connect("127.0.0.1", server.port(), std::chrono::seconds(5)), 0);
    EXPECT_FALSE(client.IsConnected());
    EXPECT_EQ(client.GetLastResult(), 103);
    server.Finish();
  }
  ScriptedServer server({VersionStep()});
  CServerConnection client(TestOptions());
  ASSERT_EQ(client.Connect("127.0.0.1", server.port(), std::chrono::seconds(5)), 1);
  std::string schema, version;
  client.GetServerVersion(schema, version);
  // The reply \"Version 1.1 V1.0\" is split at its spaces: the first part is the schema version,
  // the second the server version.
  EXPECT_EQ(schema, "1.1");
  EXPECT_EQ(version, "V1.0");
  // A second Connect while connected closes the connection.
  EXPECT_EQ(client.Connect("127.0.0.1", server.port(), std::chrono::seconds(5)), 0);
  EXPECT_FALSE(client.IsConnected());
  server.Finish();
}

TEST(ServerConnectionProtocol, ConnectFailureIsReported) {
  std::uint16_t port = 0;
  {
    // Borrows a port the system has just handed out and stops the listener again, so the Connect
    // below meets a port where nothing listens.
    ScriptedServer closed({});
    port = closed.port();
    closed.Finish();
  }
  CServerConnection client(TestOptions());
  EXPECT_EQ(client.Connect("127.0.0.1", port, std::chrono::seconds(2)), 0);
  EXPECT_EQ(client.GetLastResult(), 103);
  EXPECT_FALSE(client.GetLastErrorText().empty());
  // Port 0 can't be connected to, and the call reports it as an ordinary failure.
  EXPECT_EQ(client.Connect("127.0.0.1", 0, std::chrono::seconds(2)), 0);
}

TEST(ServerConnectionAddress, OnlyTheWholeLoopbackTextIsReplaced) {
  const std::string own = platform::base::GetLocalAddress();
  EXPECT_EQ(CServerConnection::ResolveServerAddress("localhost"), own);
  EXPECT_EQ(CServerConnection::ResolveServerAddress("LocalHost"), own);
  EXPECT_EQ(CServerConnection::ResolveServerAddress("127.0.0.1"), own);
  EXPECT_EQ(CServerConnection::ResolveServerAddress("mylocalhost.example"), "mylocalhost.example");
  EXPECT_EQ(CServerConnection::ResolveServerAddress("127.0.0.10"), "127.0.0.10");
  EXPECT_EQ(CServerConnection::ResolveServerAddress("server.example"), "server.example");
}

// One way for the client to check the server's certificate, by a CA file or by a SHA-256
// fingerprint, and whether the connection should be accepted.
struct TlsCase {
  const char* name;
  std::string caFile;
  std::string pinnedSha256;
  bool accepted;
};

TEST(ServerConnectionTls, VerifiesTheServerCertificate) {
  const korvel::testing::TlsTestCertificates& certs = korvel::testing::GetTlsTestCertificates();
  const TlsCase cases[] = {
      {"CA that signed the server", certs.caFile, "", true},
      {"pinned fingerprint", "", certs.certificateSha256, true},
      {"unrelated CA", certs.otherCaFile, "", false},
      {"other fingerprint", "", std::string(64, 'a'), false},
  };
  // The server presents the same certificate in each case, so the outcome depends on the client's
  // options alone.
  platform::net::TlsServerSettings serverTls{certs.certificateFile, certs.keyFile};
  for (const TlsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The script is not compared with ExpectedBytes, as RunScript would do: a client that rejects
    // the certificate never gets as far as the version request.
    ScriptedServer server({VersionStep(), {Wire("GetServerGUID"), Wire("OK {8E1A-77}")}}, &serverTls);
    ServerConnectionOptions options = TestOptions();
    options.useTls = true;
    options.tls.caFile = c.caFile;
    options.tls.pinnedSha256 = c.pinnedSha256;
    CServerConnection client(options);
    const int connected = client.Connect("127.0.0.1", server.port(), std::chrono::seconds(5));
    if (c.accepted) {
      ASSERT_EQ(connected, 1) << client.GetLastErrorText();
      // One command after the handshake shows that requests and replies really pass through the
      // encrypted connection.
      std::string guid;
      EXPECT_EQ(client.GetServerGUID(guid), 0);
      EXPECT_EQ(guid, "{8E1A-77}");
    } else {
      EXPECT_EQ(connected, 0);
      EXPECT_EQ(client.GetLastResult(), 103);
      // A rejected certificate ends in the same result code as a failed connection, 103; the text
      // is what tells the user that the TLS step failed.
      EXPECT_EQ(client.GetLastErrorText(), "Failed to connect to SSL Korvel server");
    }
    client.Disconnect();
    server.Finish();
  }
}

}  // namespace
}  // namespace korvel::addin
