/*
 * Widens the UTF-8 name to UTF-16 for the name check and the cut, narrows the cut text back to
 * UTF-8, builds the name block from it and sends it as a name-set request through the link.
 */
#include "actions/Rename.h"

#include "common/DeviceText.h"
#include "common/TextCodec.h"

CheckResult CheckRenameInput(const std::string& name, int ap_type) {
    return CheckDeviceName(Utf8ToUtf16(name), ap_type);
}

std::string CutDeviceName(const std::string& name) {
    return Utf16ToUtf8(CutToUtf8Length(Utf8ToUtf16(name), kDeviceTextBudget));
}

Payload RenamePayload(const std::string& name) {
    return NameSetPayload(BuildNameBlock(CutDeviceName(name)));
}

bool SendRename(CDeviceLink& link, const std::string& ip, const std::string& mac,
                const std::string& name) {
    return link.Send(ip, VALTO_APNameSetRequest, RenamePayload(name), mac, true);
}
