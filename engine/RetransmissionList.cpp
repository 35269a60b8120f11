#include "engine/RetransmissionList.h"

#include <algorithm>
#include <cstring>

#include "platform/Log.h"

namespace {

bool IsNoRetransmitType(int msg_type) {
    return msg_type == VALTO_APDiscoverRequest || msg_type == VALTO_APSearchApRequest ||
           msg_type == VALTO_APHeartbeat || msg_type == VALTO_APReleaseRequest;
}

}  // namespace

uint64_t CRetransmissionList::Add(const std::string& ip, const uint8_t* data, int msg_type,
                                  int data_len, const std::string& mac, int tries) {
    retransmission_info r;
    r.remaining = tries;
    r.ip = ip;
    r.msg_type = msg_type;
    r.data_len = std::clamp(data_len, 0, static_cast<int>(kMaxPayloadSize));
    if (data == nullptr) r.data_len = 0;
    if (r.data_len > 0) std::memcpy(r.data, data, static_cast<std::size_t>(r.data_len));
    r.mac = mac;
    std::lock_guard<std::mutex> lock(lock_);
    r.id = ++next_id_;
    list_.push_back(std::move(r));
    return next_id_;
}

void CRetransmissionList::Withdraw(uint64_t id) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = std::find_if(list_.begin(), list_.end(),
                                 [id](const retransmission_info& r) { return r.id == id; });
    if (it != list_.end()) list_.erase(it);
}

void CRetransmissionList::Remove(const std::string& ip, int msg_type, const std::string& mac) {
    std::lock_guard<std::mutex> lock(lock_);
    const auto it = std::find_if(list_.begin(), list_.end(), [&](const retransmission_info& r) {
        return r.ip == ip && r.mac == mac && r.msg_type == msg_type;
    });
    if (it != list_.end()) {
        list_.erase(it);
    }
}

std::vector<retransmission_info> CRetransmissionList::TakeDue() {
    std::vector<retransmission_info> due;
    std::lock_guard<std::mutex> lock(lock_);
    for (auto it = list_.begin(); it != list_.end();) {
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
            it = list_.erase(it);
            ++dropped_;
        }
    }
    return due;
}

void CRetransmissionList::Clear() {
    std::lock_guard<std::mutex> lock(lock_);
    list_.clear();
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
