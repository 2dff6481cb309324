// SPDX-License-Identifier: Apache-2.0
#pragma once
// Start-up, the service thread's wait and the stop of the server process.
#include <chrono>
#include <cstdint>

#include "server/data/data_records.h"

namespace korvel::server {

inline constexpr int kRunServerFailed = -1;       // a start-up step failed
inline constexpr int kRunServerListenFailed = 0;  // a listener could not open
inline constexpr int kRunServerStopped = 1;       // it ran and was stopped on request

// Takes the instance object, reads the settings file, the global data and the listen
// settings, opens the listeners by UseSSL and waits until StopServer has run.
int RunServer();
// From any thread: stops accepting, shuts down every client and waits for the client threads
// against one 6 s deadline (never killing one), clears the tables, releases the instance
// object. Safe to call more than once and before the start-up has finished.
void StopServer();

// The global data of the Settings row, through a temporary CDBConnect.
bool LoadServerGlobalData();
// The listen settings of the Settings row through a temporary CDBConnect, with the backlog
// of KorvelServer.ini, normalised.
bool ReadListenSettings(ListenSettings& listen);
// The rules applied to the values read: an IP that is not an IPv4 address in one of the dotted
// forms becomes empty (all interfaces), one that is is written out in full; Port and SSLPort above 65535 become 8088 and 8089; the fourth value is
// 100; a backlog of 0 or above 200 becomes 5.
void NormaliseListenSettings(ListenSettings& listen, std::uint32_t backlog);
// The step of a client thread's wait for its next line: Settings.TimeOut in milliseconds (1000
// when it is 0 or below), at least 100 ms and at most the idle limit.
std::chrono::milliseconds ReadStepOf(std::int32_t timeOut, std::chrono::milliseconds idleTimeout);

// False when a stop had to give up waiting for some client thread.
bool AllClientThreadsEnded();

}  // namespace korvel::server
