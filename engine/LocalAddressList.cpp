/*
 * Keeps the engine's address list in step with the adapters' current addresses, keeping the order
 * of addresses that survive, and holds the capture device names for lookup by adapter name. Each
 * list is read or changed only under its own mutex.
 */
#include "engine/LocalAddressList.h"

#include <algorithm>
#include <cstring>

void CLocalAddressList::Refresh(const std::vector<local_adapter_info>& adapters) {
    struct Current {
        const local_address_info* address;
        unsigned ifindex;
    };
    std::vector<Current> current;
    for (const local_adapter_info& a : adapters) {
        // The clamp keeps a negative or oversized count from reading past the addresses array.
        const int count = std::clamp(a.address_count, 0, platform::kMaxAdapterAddresses);
        for (int i = 0; i < count; ++i) {
            // The interface index is read from further_data[0] of the adapter record.
            current.push_back({&a.addresses[i], a.further_data[0]});
        }
    }
    // Returns the first match, so an IP listed on two adapters takes the first adapter's mask and
    // interface.
    auto find = [&](const char* ip) -> const Current* {
        for (const Current& c : current) {
            if (strncmp(c.address->ip, ip, sizeof c.address->ip) == 0) return &c;
        }
        return nullptr;
    };
    std::lock_guard<std::mutex> lock(lock_);
    // After this erase, every remaining entry has a match, so the lookup below never yields null.
    std::erase_if(list_,
                  [&](const local_address_entry& e) { return find(e.address.ip) == nullptr; });
    for (local_address_entry& e : list_) {
        // A kept address may sit on a re-created interface or have a new mask.
        const Current* c = find(e.address.ip);
        e.address = *c->address;
        e.ifindex = c->ifindex;
    }
    // The known check looks at list_ as it grows, so an IP listed twice in the adapters is
    // appended only once.
    for (const Current& c : current) {
        const bool known =
            std::any_of(list_.begin(), list_.end(), [&](const local_address_entry& e) {
                return strncmp(e.address.ip, c.address->ip, sizeof e.address.ip) == 0;
            });
        if (!known) {
            list_.push_back({*c.address, c.ifindex});
        }
    }
}

std::vector<local_address_entry> CLocalAddressList::Snapshot() const {
    std::lock_guard<std::mutex> lock(lock_);
    return list_;
}

void CCaptureDeviceList::Replace(std::vector<std::string> names) {
    std::lock_guard<std::mutex> lock(lock_);
    names_.swap(names);
}

std::string CCaptureDeviceList::Match(const std::string& adapter_name) const {
    std::lock_guard<std::mutex> lock(lock_);
    // The exact pass runs first so that a decorated name containing the adapter's name cannot win
    // over an exact one.
    for (const std::string& d : names_) {
        if (d == adapter_name) return d;
    }
    // Capture libraries may decorate a name; a bare substring test alone would send eth0's
    // announcement out of veth0.
    for (const std::string& d : names_) {
        if (d.find(adapter_name) != std::string::npos) return d;
    }
    return {};
}
