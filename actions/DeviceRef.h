#pragma once
// A device named on the command line by its MAC, its IP address or its exact name.

#include <string>
#include <string_view>
#include <vector>

#include "protocol/wire.h"

// "AA-BB-CC-DD-EE-FF" or "aa:bb:cc:dd:ee:ff" -> "aa:bb:cc:dd:ee:ff"; empty for anything else.
std::string NormalisedMac(std::string_view text);

struct DeviceRefMatch {
    enum class Kind { Mac, Ip, Name };
    Kind kind = Kind::Name;
    std::vector<std::string> macs;  // the devices it names; one for a usable reference
    // When it names none or several: the devices it may have meant ("mac ip name" each).
    std::vector<std::string> candidates;
};

// A MAC form names the device with that MAC, four dotted numbers the devices with that address,
// anything else the devices with exactly that name. For a name nothing matches, the candidates
// are the names that match without regard to case or contain it.
DeviceRefMatch MatchDeviceRef(std::string_view text, const std::vector<ap_info_stu>& devices);
