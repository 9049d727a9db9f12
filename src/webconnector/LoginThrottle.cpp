#include "webconnector/LoginThrottle.h"

#include <arpa/inet.h>

#include <algorithm>

namespace tarn {

std::string LoginThrottle::PeerOf(const std::string& address, bool known) {
    std::string network = address;
    in6_addr v6{};
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1) {
        std::fill(v6.s6_addr + 8, v6.s6_addr + 16, 0);
        char text[INET6_ADDRSTRLEN] = "";
        inet_ntop(AF_INET6, &v6, text, sizeof text);
        network = std::string(text) + "/64";
    }
    return (known ? "user from " : "other user from ") + network;
}

MonoTime LoginThrottle::PenaltyUntil(const std::string& peer) const {
    auto found = records_.find(peer);
    return found == records_.end() ? MonoTime{} : found->second.Until;
}

MonoTime LoginThrottle::Fail(const std::string& peer, bool checked, MonoTime now, bool& first) {
    Forget(now);
    auto found = records_.find(peer);
    first = found == records_.end();
    if (first) {
        // Full: the peer quiet longest is forgotten.
        if (records_.size() >= capacity_) {
            auto oldest = std::min_element(records_.begin(), records_.end(),
                                           [](const auto& a, const auto& b) { return a.second.Last < b.second.Last; });
            records_.erase(oldest);
        }
        found = records_.emplace(peer, Record{}).first;
    } else {
        ++found->second.Untold;
        unreported_ = true;
    }
    Record& record = found->second;
    record.Last = now;
    // A refusal unchecked answers when the penalty under way ends, and does
    // not lengthen it: a peer that shares the address of one that guesses
    // gets its turn.
    if (!checked) return record.Until;
    ++record.Failures;
    const auto delay = std::min<std::chrono::seconds>(MaxDelay, std::chrono::seconds(1 << std::min(record.Failures - 1, 4)));
    record.Until = now + delay;
    return record.Until;
}

void LoginThrottle::Forget(MonoTime now) {
    for (auto record = records_.begin(); record != records_.end();) {
        if (now - record->second.Last > Memory && record->second.Untold == 0) {
            record = records_.erase(record);
        } else {
            ++record;
        }
    }
}

std::vector<std::string> LoginThrottle::Report(size_t lines) {
    std::vector<std::string> report;
    int rest = 0, restPeers = 0;
    for (auto& [peer, record] : records_) {
        if (record.Untold == 0) continue;
        if (report.size() < lines) {
            report.push_back(std::to_string(record.Untold) + " more by the " + peer);
        } else {
            rest += record.Untold;
            ++restPeers;
        }
        record.Untold = 0;
    }
    if (restPeers > 0) report.push_back(std::to_string(rest) + " more by " + std::to_string(restPeers) + " other peers");
    unreported_ = false;
    return report;
}

}  // namespace tarn
