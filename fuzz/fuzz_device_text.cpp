// The device-text codec and the UTF-8/UTF-16 conversions under them, with the properties the
// rest of the program relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "common/DeviceText.h"
#include "common/TextCodec.h"

#define CHECK(cond)                \
    do {                           \
        if (!(cond)) std::abort(); \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // Decoding: always well formed, and well-formed input comes back unchanged.
    const std::string valid = ToValidUtf8(bytes);
    CHECK(IsValidUtf8(valid));
    if (IsValidUtf8(bytes)) CHECK(valid == bytes);
    const std::u16string wide = Utf8ToUtf16(bytes);
    CHECK(Utf16ToUtf8(wide) == valid);
    CHECK(Utf8ToUtf32(bytes).size() <= bytes.size());
    CHECK(IncompleteUtf8Tail(bytes) <= 3 && IncompleteUtf8Tail(bytes) <= bytes.size());
    for (size_t max : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, bytes.size()}) {
        const size_t cut = Utf8CutPoint(bytes, max);
        CHECK(cut <= max && cut <= bytes.size());
        const std::string local = CutLocalText(valid, max);
        CHECK(local.size() <= max && IsValidUtf8(local));
    }

    // UTF-16 from the raw bytes (pairs of bytes as units): lone surrogates included.
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    CHECK(IsValidUtf8(Utf16ToUtf8(units)));
    for (size_t limit : {size_t{0}, size_t{3}, kDeviceTextBudget}) {
        const std::u16string cut = CutToUtf8Length(units, limit);
        CHECK(GetUtf8Length(cut) <= limit);
        CHECK(cut == std::u16string_view(units).substr(0, cut.size()));
    }
    (void)CheckNameStrict(units);
    (void)CheckNameLoose(units);

    // Device fields: a report's field converted in place, a request's field written.
    const std::string local = DeviceTextToLocal(bytes);
    CHECK(IsValidUtf8(local));
    uint8_t field[kDeviceTextBudget] = {};
    std::memcpy(field, data, std::min(size, sizeof field));
    const uint8_t claimed = size > 0 ? data[0] : 0;  // a length byte that may lie
    const uint8_t len = ConvertDeviceTextField(std::span<uint8_t>(field), claimed);
    CHECK(len <= sizeof field);
    CHECK(IsValidUtf8(std::string_view(reinterpret_cast<const char*>(field), len)));
    for (size_t i = len; i < sizeof field; ++i) CHECK(field[i] == 0);

    const std::string device = LocalTextToDevice(valid);
    uint8_t out[kDeviceTextBudget];
    std::memset(out, 0xAA, sizeof out);
    const uint8_t written = WriteDeviceTextField(valid, std::span<uint8_t>(out));
    CHECK(written <= sizeof out);
    CHECK(std::memcmp(out, device.data(), written) == 0);
    for (size_t i = written; i < sizeof out; ++i) CHECK(out[i] == 0);
    return 0;
}
