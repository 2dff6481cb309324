// SPDX-License-Identifier: Apache-2.0
#include "platform/store/byte_codec.h"

#include <chrono>

#include "platform/store/store_error.h"

namespace korvel::platform::store {
namespace {

// Encodes property values as a kind byte, a length and a payload, and decodes them again. The
// numbers of this enum are that kind byte, so changing one makes stored values unreadable.
// WriteValue picks the kind from the type the variant holds, and ReadValue picks the type from the
// kind and checks the length. Writing refuses bad input with kErrInvalidArgument, while reading
// reports bad data with kErrCorruptData through ByteReader::Fail. Times pass through whole
// milliseconds and are range-checked in both directions.
enum ValueKind : std::uint8_t {
  kKindBool = 2,
  kKindInt16 = 3,
  kKindInt32 = 4,
  kKindDouble = 5,
  kKindTime = 6,
  kKindText = 7,
  kKindBinary = 8,
};

// The whole milliseconds that the clock's time points can hold (about 1677 to 2262). Every
// time that can be put can be read back; a time outside cannot be put.
constexpr std::int64_t kMaxTimeMs =
    std::chrono::duration_cast<std::chrono::milliseconds>(base::SystemTime::duration::max()).count();

// Rounds first and tests afterwards: the earliest time points round down to a millisecond below
// -kMaxTimeMs, which FromUnixMs could not turn back.
std::int64_t CheckedUnixMs(base::SystemTime t) {
  const std::int64_t ms = ToUnixMs(t);
  if (ms > kMaxTimeMs || ms < -kMaxTimeMs) ThrowStoreError(kErrInvalidArgument, "A time value is out of range.");
  return ms;
}

}  // namespace

void ByteWriter::Sized(std::string_view bytes) {
  // The length field has 32 bits; a size of 0x100000000 would be written as 0.
  if (bytes.size() > 0xFFFFFFFFu) ThrowStoreError(kErrInvalidArgument, "A value is larger than 4 GiB.");
  U32(static_cast<std::uint32_t>(bytes.size()));
  Raw(bytes);
}

void ByteWriter::Sized(const Bytes& bytes) {
  Sized(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void ByteReader::Fail(const std::string& why) const {
  ThrowStoreError(kErrCorruptData, what_ + ": " + why + " (at byte " + std::to_string(position()) + ").");
}

void ByteReader::Need(std::size_t count) const {
  // Runs before the read it guards, so the position in the message is where the missing part
  // should have begun.
  if (!in_.Has(count)) Fail("unexpected end of data");
}

std::string ByteReader::SizedText() {
  const std::uint32_t size = U32();
  // The length comes from the data itself, so it is compared with what remains before memory is
  // allocated for it.
  Need(size);
  return std::string(reinterpret_cast<const char*>(in_.Raw(size)), size);
}

Bytes ByteReader::SizedBytes() {
  const std::uint32_t size = U32();
  Need(size);
  const std::uint8_t* bytes = in_.Raw(size);
  return Bytes(bytes, bytes + size);
}

std::int64_t ToUnixMs(base::SystemTime t) {
  // floor, unlike duration_cast, also rounds down before 1970: -1.5 ms becomes -2, not -1.
  auto ms = std::chrono::floor<std::chrono::milliseconds>(t.time_since_epoch());
  return static_cast<std::int64_t>(ms.count());
}

base::SystemTime FromUnixMs(std::int64_t ms) {
  // The conversion to the clock's finer unit overflows beyond kMaxTimeMs, so ms must be in range
  // already.
  return base::SystemTime(std::chrono::duration_cast<base::SystemTime::duration>(std::chrono::milliseconds(ms)));
}

Value Normalized(Value value) {
  if (auto* t = std::get_if<base::SystemTime>(&value)) *t = FromUnixMs(CheckedUnixMs(*t));
  return value;
}

void WriteValue(ByteWriter& out, const Value& value) {
  // Collected apart because the length goes in front of the payload. The int16 value -2 ends up as
  // 03, 02 00 00 00, FE FF.
  ByteWriter payload;
  std::uint8_t kind = 0;
  if (auto* b = std::get_if<bool>(&value)) {
    kind = kKindBool;
    payload.U8(*b ? 1 : 0);
  } else if (auto* s = std::get_if<std::int16_t>(&value)) {
    kind = kKindInt16;
    payload.U16(static_cast<std::uint16_t>(*s));
  } else if (auto* i = std::get_if<std::int32_t>(&value)) {
    kind = kKindInt32;
    payload.U32(static_cast<std::uint32_t>(*i));
  } else if (auto* d = std::get_if<double>(&value)) {
    kind = kKindDouble;
    payload.F64(*d);
  } else if (auto* t = std::get_if<base::SystemTime>(&value)) {
    kind = kKindTime;
    payload.I64(CheckedUnixMs(*t));
  } else if (auto* text = std::get_if<std::string>(&value)) {
    kind = kKindText;
    payload.Raw(text->data(), text->size());
  } else if (auto* bin = std::get_if<Bytes>(&value)) {
    kind = kKindBinary;
    payload.Raw(bin->data(), bin->size());
  } else {
    // Raised before out is touched, so a refused value leaves no half-written record.
    ThrowStoreError(kErrInvalidArgument, "An empty or null value cannot be stored.");
  }
  out.U8(kind);
  out.Sized(payload.bytes());
}

Value ReadValue(ByteReader& in) {
  std::uint8_t kind = in.U8();
  // Takes the whole payload first, so in already stands behind the value whichever kind it is, and
  // errors raised through in give that position.
  Bytes payload = in.SizedBytes();
  ByteReader p(payload.data(), payload.size(), "property value");
  // p alone would notice a payload that is too short, but not one with bytes left over.
  auto exact = [&](std::size_t n) {
    if (payload.size() != n) in.Fail("property value of kind " + std::to_string(kind) + " has the wrong length");
  };
  switch (kind) {
    case kKindBool:
      exact(1);
      if (payload[0] > 1) in.Fail("boolean value other than 0 or 1");
      return payload[0] == 1;
    case kKindInt16:
      exact(2);
      return static_cast<std::int16_t>(p.U16());
    case kKindInt32:
      exact(4);
      return static_cast<std::int32_t>(p.U32());
    case kKindDouble:
      exact(8);
      return p.F64();
    case kKindTime: {
      exact(8);
      std::int64_t ms = p.I64();
      if (ms > kMaxTimeMs || ms < -kMaxTimeMs) in.Fail("time value out of range");
      return FromUnixMs(ms);
    }
    // Text and binary accept whatever length was stored, zero included, so there is no exact
    // check.
    case kKindText:
      return std::string(payload.begin(), payload.end());
    case kKindBinary:
      return payload;
    default:
      in.Fail("unknown property kind " + std::to_string(kind));
  }
}

}  // namespace korvel::platform::store
