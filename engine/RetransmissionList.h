#pragma once
// The requests waiting for an answer, with their own lock. A resend pass takes out what is due
// and the caller sends it after the lock is released, so sending can never re-enter the list.
//
// Thousands of requests can wait at once (a search that asks a whole fleet for its
// configuration), and every answer removes one: entries live in list nodes that never move,
// in the order they were added, and an answer finds its request through a hash of
// (address, MAC, type) rather than by walking the list.

#include <cstddef>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/wire.h"

// One pending request.
struct retransmission_info {
    int remaining = 0;
    std::string ip;
    int msg_type = 0;
    uint8_t data[kMaxPayloadSize] = {};
    int data_len = 0;
    std::string mac;
    uint64_t id = 0;  // given by Add, for Withdraw
};

class CRetransmissionList {
  public:
    // Registers a request for up to `tries` resends (data is cut to 1456 bytes). Done before
    // the request is sent, so that an answer arriving at once finds it; the number returned
    // withdraws this registration alone when the send fails.
    uint64_t Add(const std::string& ip, const uint8_t* data, int msg_type, int data_len,
                 const std::string& mac, int tries);
    void Withdraw(uint64_t id);
    // The answer to the oldest matching request arrived: it is no longer resent.
    void Remove(const std::string& ip, int msg_type, const std::string& mac);
    // One pass: every request with resends left counts one down and is returned for sending
    // (those of the never-resent types excepted); requests with none left are dropped.
    std::vector<retransmission_info> TakeDue();
    void Clear();
    std::size_t Count() const;
    // Since construction: copies handed out for resending, and requests dropped unanswered.
    uint64_t Resent() const;
    uint64_t Dropped() const;

  private:
    using Entries = std::list<retransmission_info>;
    // Requests of one (address, MAC, type), oldest first.
    using Matching = std::vector<Entries::iterator>;

    static std::string KeyOf(const std::string& ip, int msg_type, const std::string& mac);
    void Erase(Entries::iterator it);  // lock_ held

    mutable std::mutex lock_;
    Entries list_;                                      // lock_; oldest first
    std::unordered_map<uint64_t, Entries::iterator> by_id_;  // lock_
    std::unordered_map<std::string, Matching> by_key_;       // lock_
    uint64_t resent_ = 0;   // lock_
    uint64_t dropped_ = 0;  // lock_
    uint64_t next_id_ = 0;
};
