// SPDX-License-Identifier: Apache-2.0
#pragma once
// Result codes of the host interfaces: HRESULT-like 32-bit values. A code with the top bit set
// is a failure; kOk and kFalse (a success that did nothing, or "no") are successes.
#include <cstdint>

namespace korvel::platform::host {

using HResult = std::uint32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kErrNotImplemented = 0x80004001;
inline constexpr HResult kErrNoInterface = 0x80004002;
inline constexpr HResult kErrPointer = 0x80004003;
inline constexpr HResult kErrAbort = 0x80004004;
inline constexpr HResult kErrFail = 0x80004005;
inline constexpr HResult kErrUnexpected = 0x8000FFFF;
inline constexpr HResult kErrAccessDenied = 0x80070005;
inline constexpr HResult kErrInvalidArg = 0x80070057;
// A name a dispatch target does not know (a ribbon action without a callback).
inline constexpr HResult kErrUnknownName = 0x80020006;
// A class factory asked for a class the module does not serve, or to aggregate.
inline constexpr HResult kErrNoAggregation = 0x80040110;
inline constexpr HResult kErrClassNotAvailable = 0x80040111;
// An event cookie that names no connection.
inline constexpr HResult kErrNoConnection = 0x80040200;
// Registration: the manifest could not be written or removed.
inline constexpr HResult kErrCannotRegister = 0x80040201;

constexpr bool Succeeded(HResult result) { return (result & 0x80000000u) == 0; }
constexpr bool Failed(HResult result) { return !Succeeded(result); }

}  // namespace korvel::platform::host
