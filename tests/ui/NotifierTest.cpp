// The tray notifications: one message for each look at the device list that found devices
// gone or back, whatever their number.
#include <gtest/gtest.h>

#include <cstring>

#include "common/ValueTables.h"
#include "ui/main/CDeviceNotifier.h"

namespace {

ap_info_stu Device(int i) {
    ap_info_stu r{};
    std::snprintf(r.mac, sizeof r.mac, "02:4d:57:00:00:%02x", i);
    const std::string name = "mast-" + std::to_string(i);
    std::memcpy(r.ap_name, name.data(), name.size());
    r.ap_name_len = static_cast<uint8_t>(name.size());
    r.ap_status = kStatusOnline;
    return r;
}

}  // namespace

TEST(DeviceNotifier, OneMessagePerLookThatFoundAChange) {
    std::vector<ap_info_stu> online = {Device(1), Device(2), Device(3), Device(4)};
    CDeviceNotifier notifier(nullptr, [&] { return online; });
    EXPECT_EQ(notifier.Look(), QString());  // the first devices found are no news
    online = {Device(4)};
    EXPECT_EQ(notifier.Look(), QString("3 devices went offline: mast-1, mast-2, mast-3"));
    EXPECT_EQ(notifier.Look(), QString());  // told once
    online = {Device(1), Device(4)};
    EXPECT_EQ(notifier.Look(), QString("1 device came back: mast-1"));
}
