/*
 * Stores pending requests in an insertion-ordered list indexed two ways: by id, to withdraw one
 * registration, and by an (address, MAC, type) key whose vector keeps matching requests oldest
 * first. Add, Withdraw, Remove and TakeDue take the mutex; Erase expects it held and reads the
 * node to rebuild its key, so it unlinks both maps before erasing the list node.
 */
#include "engine/RetransmissionList.h"

#include <algorithm>
#include <cstring>

#include "platform/Log.h"

namespace {

// Requests of these types are counted down and dropped like others, but never returned for
// resending.
bool IsNoRetransmitType(int msg_type) {
    return msg_type == VALTO_APDiscoverRequest || msg_type == VALTO_APSearchApRequest ||
           msg_type == VALTO_APHeartbeat || msg_type == VALTO_APReleaseRequest;
}

}  // namespace

std::string CRetransmissionList::KeyOf(const std::string& ip, int msg_type,
                                      const std::string& mac) {
    // A NUL cannot occur in an address or MAC text, so the parts cannot run into each other.
    std::string key;
    key.reserve(ip.size() + mac.size() + 8);
    key.append(ip).push_back('\0');
    key.append(mac).push_back('\0');
    key.append(std::to_string(msg_type));
    return key;
}

void CRetransmissionList::Erase(Entries::iterator it) {
    const auto k = by_key_.find(KeyOf(it->ip, it->msg_type, it->mac));
    if (k != by_key_.end()) {
        // Removes this iterator by value from the key's vector; an emptied vector takes its map
        // entry with it.
        std::erase(k->second, it);
        if (k->second.empty()) by_key_.erase(k);
    }
    by_id_.erase(it->id);
    list_.erase(it);
}

uint64_t CRetransmissionList::Add(const std::string& ip, const uint8_t* data, int msg_type,
                                  int data_len, const std::string& mac, int tries) {
    std::string key = KeyOf(ip, msg_type, mac);
    // The entry is built in a one-node list outside the lock, so copying the payload never holds
    // the lock; splicing keeps the iterator valid.
    Entries node(1);
    retransmission_info& r = node.front();
    r.remaining = tries;
    r.ip = ip;
    r.msg_type = msg_type;
    // A negative length becomes 0, a longer one is cut to kMaxPayloadSize.
    r.data_len = std::clamp(data_len, 0, static_cast<int>(kMaxPayloadSize));
    if (data == nullptr) r.data_len = 0;
    if (r.data_len > 0) std::memcpy(r.data, data, static_cast<std::size_t>(r.data_len));
    r.mac = mac;
    std::lock_guard<std::mutex> lock(lock_);
    // Ids start at 1 and are unique while the counter does not wrap.
    r.id = ++next_id_;
    const auto it = node.begin();
    list_.splice(list_.end(), node);
    by_id_.emplace(it->id, it);
    by_key_[std::move(key)].push_back(it);
    return it->id;
}

void CRetransmissionList::Withdraw(uint64_t id) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto found = by_id_.find(id);
    if (found != by_id_.end()) Erase(found->second);
}

void CRetransmissionList::Remove(const std::string& ip, int msg_type, const std::string& mac) {
    const std::string key = KeyOf(ip, msg_type, mac);
    std::lock_guard<std::mutex> lock(lock_);
    const auto found = by_key_.find(key);
    // Maps hold no empty vectors, so front() exists and is the oldest matching request.
    if (found != by_key_.end()) Erase(found->second.front());
}

std::vector<retransmission_info> CRetransmissionList::TakeDue() {
    std::vector<retransmission_info> due;
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = list_.begin(); it != list_.end();) {
        // Example: tries 3 is returned on three passes (remaining 2, 1, 0) and dropped on the
        // fourth.
        if (it->remaining > 0) {
            --it->remaining;
            WRITE_LOG_INFO("retransmission count:%d", it->remaining);
            if (!IsNoRetransmitType(it->msg_type)) {
                due.push_back(*it);
                ++resent_;
            }
            ++it;
        } else {
            WRITE_LOG_INFO("Retransmission times exceeded:%s", it->mac.c_str());
            // The post-increment moves past the node before Erase removes it.
            Erase(it++);
            ++dropped_;
        }
    }
    return due;
}

// The resent and dropped counters and the id counter are kept.
void CRetransmissionList::Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    list_.clear();
    by_id_.clear();
    by_key_.clear();
}

std::size_t CRetransmissionList::Count() const {
    std::lock_guard<std::mutex> lock(lock_);
    return list_.size();
}

uint64_t CRetransmissionList::Resent() const {
    std::lock_guard<std::mutex> lock(lock_);
    return resent_;
}

uint64_t CRetransmissionList::Dropped() const {
    std::lock_guard<std::mutex> lock(lock_);
    return dropped_;
}
