#pragma once
#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace tarn {

// Failed log-ins, kept per peer: the caller's address (an IPv6 address by its
// /64 network, which one machine commonly holds whole) and whether it gave the
// configured user name or another. A peer's failure makes only that peer
// wait: its answer comes 1, 2, 4 ... 16 seconds later, and until then its
// further log-ins are refused without being checked. Every other peer, the
// good client among them, is checked at once.
//
// Failures are told in a status line on a peer's first failure; later ones
// are counted and told together by Report.
class LoginThrottle {
public:
    static constexpr std::chrono::seconds MaxDelay{16};
    // A peer with no failure for this long starts again at 1 second.
    static constexpr std::chrono::minutes Memory{10};

    explicit LoginThrottle(size_t capacity = 4096) : capacity_(capacity) {}

    // The peer of a log-in from `address` as `user`, `known` when the user
    // name is the configured one.
    static std::string PeerOf(const std::string& address, bool known);

    // Until when log-ins of `peer` are refused unchecked; a time past when not.
    MonoTime PenaltyUntil(const std::string& peer) const;
    // Counts a failure of `peer` (`checked`: its password was checked and
    // was wrong; else it was refused unchecked) and answers when its answer
    // is due. `first` is set when this peer had no failure on record.
    MonoTime Fail(const std::string& peer, bool checked, MonoTime now, bool& first);
    void Succeed(const std::string& peer) { records_.erase(peer); }

    // The failures counted since the last report, peer by peer (at most
    // `lines` lines, the rest in one more), and none thereafter.
    std::vector<std::string> Report(size_t lines = 10);
    bool Unreported() const { return unreported_; }

private:
    struct Record {
        int Failures = 0;  // checked and wrong, for the delay
        MonoTime Until{};
        MonoTime Last{};
        int Untold = 0;
    };
    void Forget(MonoTime now);

    size_t capacity_;
    std::map<std::string, Record> records_;
    bool unreported_ = false;
};

}  // namespace tarn
