#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "qbsim/Guid.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/StatusError.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// Answers a filtered query, whole or in pages through iterators: an
// iterator="Start" query opens an iterator whose pages are MaxReturned long,
// iterator="Continue" with its iteratorID gives the next page, "Stop" ends
// it. A finished or unknown iterator is refused with status 3391.
//
// An iterator keeps its filter, where its last page ended (Cursor; a default
// Cursor is the start) and how many results remain: the results are counted
// once, when it starts, so paging through n results costs O(n). Iterators
// live as long as the pager (one session); at most MaxIterators are open,
// and starting one more drops the one used longest ago.
template <typename Filter, typename Cursor>
class QueryPager {
public:
    static constexpr int64_t NoLimit = -1;
    static constexpr size_t MaxIterators = 100;

    // Writes up to `limit` results (NoLimit: all) after `cursor` into `body`,
    // moves the cursor past them and returns how many there were.
    using Fetch = std::function<int64_t(const Filter&, Cursor&, int64_t limit, QbxmlWriter& body)>;
    // How many results the filter has in all.
    using Count = std::function<int64_t(const Filter&)>;

    QueryPager(Fetch fetch, Count count) : fetch_(std::move(fetch)), count_(std::move(count)) {}

    QbxmlStatus Answer(const XmlElement& rq, const std::function<Filter()>& parseFilter, QbxmlWriter& body,
                       QbxmlWriter::Attributes& extra) {
        const std::string iterator = rq.Attribute("iterator").value_or("");
        const auto maxReturned = rq.TextAt("MaxReturned");
        const int64_t limit = maxReturned ? std::stoll(*maxReturned) : NoLimit;
        if (iterator == "Continue" || iterator == "Stop") {
            const std::string id = rq.Attribute("iteratorID").value_or("");
            auto found = iterators_.find(id);
            if (found == iterators_.end()) throw StatusError(QbxmlStatus::InvalidIterator(id));
            if (iterator == "Stop") {
                iterators_.erase(found);
                return QbxmlStatus::Ok();
            }
            if (maxReturned) found->second.pageSize = limit;
            return NextPage(found, body, extra);
        }
        Filter filter = parseFilter();
        if (iterator == "Start") {
            if (iterators_.size() >= MaxIterators) DropLeastRecentlyUsed();
            const int64_t total = count_(filter);
            auto started = iterators_.emplace(Guid::New(), State{std::move(filter), Cursor{}, limit, total, 0}).first;
            return NextPage(started, body, extra);
        }
        Cursor cursor{};
        return fetch_(filter, cursor, limit, body) > 0 ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
    }

    size_t OpenIterators() const { return iterators_.size(); }

private:
    struct State {
        Filter filter;
        Cursor cursor;
        int64_t pageSize;
        int64_t remaining;
        uint64_t lastUse;
    };
    using Iterator = typename std::map<std::string, State>::iterator;

    QbxmlStatus NextPage(Iterator iterator, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
        State& state = iterator->second;
        state.lastUse = ++uses_;
        const int64_t written = fetch_(state.filter, state.cursor, state.pageSize, body);
        // A short page is the last, whatever was added or deleted meanwhile.
        const bool last = state.pageSize == NoLimit || written < state.pageSize;
        state.remaining = last ? 0 : std::max<int64_t>(state.remaining - written, 0);
        extra.emplace_back("iteratorRemainingCount", std::to_string(state.remaining));
        extra.emplace_back("iteratorID", iterator->first);
        if (state.remaining == 0) iterators_.erase(iterator);
        return written > 0 ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
    }

    void DropLeastRecentlyUsed() {
        auto oldest = iterators_.begin();
        for (auto at = iterators_.begin(); at != iterators_.end(); ++at)
            if (at->second.lastUse < oldest->second.lastUse) oldest = at;
        iterators_.erase(oldest);
    }

    Fetch fetch_;
    Count count_;
    std::map<std::string, State> iterators_;
    uint64_t uses_ = 0;
};

}  // namespace tarn
