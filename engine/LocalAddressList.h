#pragma once
// The PC's local addresses as the engine sends from them, and the capture devices the ARP
// announcement goes out through; each list with its own lock.
//
// The address list's lock also serialises every send and the closing of the sockets: a send
// runs inside ForEach or Serialised, so a socket is never closed under a send in progress.

#include <mutex>
#include <string>
#include <vector>

#include "platform/LocalAdapter.h"

// One local address as the engine keeps it: the adapter record's entry and the interface it
// belongs to (used to pick the outgoing interface per datagram).
struct local_address_entry {
    local_address_info address{};
    unsigned ifindex = 0;
};

class CLocalAddressList {
  public:
    // Keeps the addresses still present (with their current mask and interface), drops the
    // others and appends the new ones in adapter order.
    void Refresh(const std::vector<local_adapter_info>& adapters);
    std::vector<local_address_entry> Snapshot() const;

    // fn(entry) for every address, in order, under the lock.
    template <class Fn>
    void ForEach(Fn&& fn) const {
        std::lock_guard<std::mutex> lock(lock_);
        for (const local_address_entry& e : list_) fn(e);
    }
    // fn() under the lock, for a send that uses no entry and for closing the sockets.
    template <class Fn>
    auto Serialised(Fn&& fn) const {
        std::lock_guard<std::mutex> lock(lock_);
        return fn();
    }

  private:
    mutable std::mutex lock_;
    std::vector<local_address_entry> list_;
};

class CCaptureDeviceList {
  public:
    void Replace(std::vector<std::string> names);
    // The capture device of an adapter: the one named exactly so, else the first whose name
    // contains the adapter's name; empty when none.
    std::string Match(const std::string& adapter_name) const;

  private:
    mutable std::mutex lock_;
    std::vector<std::string> names_;
};
