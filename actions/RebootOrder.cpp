/*
 * Sends to targets in two passes with a pause between them: every linked access point in index
 * order, then the others in index order.
 */
#include "actions/RebootOrder.h"

#include <vector>

bool SendLinkedAccessPointsFirst(std::size_t count,
                                 const std::function<bool(std::size_t)>& linked_ap,
                                 const std::function<bool(std::size_t)>& send,
                                 const std::function<bool(int ms)>& pause) {
    std::vector<std::size_t> later;
    for (std::size_t i = 0; i < count; ++i) {
        if (linked_ap(i)) {
            if (!send(i)) return false;
        } else {
            later.push_back(i);
        }
    }
    // The pause runs even when the first pass sent nothing, and a false result stops the run
    // before any later target is sent.
    if (!pause(kStationPauseMs)) return false;
    for (std::size_t i : later) {
        if (!send(i)) return false;
    }
    return true;
}
