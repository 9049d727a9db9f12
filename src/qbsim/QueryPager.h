#pragma once
#include <cstdint>
#include <functional>
#include <limits>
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
// it. A finished or unknown iterator is refused with status 3391. Iterators
// live as long as the pager (one session).
//
// Filter is what the query asks for; Cursor marks where the last page ended
// (a default Cursor is the start).
template <typename Filter, typename Cursor>
class QueryPager {
public:
    // Writes up to `limit` results after `cursor` into `body`, moves the
    // cursor past them and returns how many there were.
    using Fetch = std::function<int64_t(const Filter&, Cursor&, int64_t limit, QbxmlWriter& body)>;
    // How many results there are after `cursor`.
    using Count = std::function<int64_t(const Filter&, const Cursor&)>;

    QueryPager(Fetch fetch, Count count) : fetch_(std::move(fetch)), count_(std::move(count)) {}

    QbxmlStatus Answer(const XmlElement& rq, const std::function<Filter()>& parseFilter, QbxmlWriter& body,
                       QbxmlWriter::Attributes& extra) {
        const std::string iterator = rq.Attribute("iterator").value_or("");
        const auto maxReturned = rq.TextAt("MaxReturned");
        const int64_t limit = maxReturned ? std::stoll(*maxReturned) : std::numeric_limits<int64_t>::max();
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
            auto started = iterators_.emplace(Guid::New(), State{std::move(filter), Cursor{}, limit}).first;
            return NextPage(started, body, extra);
        }
        Cursor cursor{};
        return fetch_(filter, cursor, limit, body) > 0 ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
    }

private:
    struct State {
        Filter filter;
        Cursor cursor;
        int64_t pageSize;
    };
    using Iterator = typename std::map<std::string, State>::iterator;

    QbxmlStatus NextPage(Iterator iterator, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
        State& state = iterator->second;
        const int64_t written = fetch_(state.filter, state.cursor, state.pageSize, body);
        const int64_t remaining = count_(state.filter, state.cursor);
        extra.emplace_back("iteratorRemainingCount", std::to_string(remaining));
        extra.emplace_back("iteratorID", iterator->first);
        if (remaining == 0) iterators_.erase(iterator);
        return written > 0 ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
    }

    Fetch fetch_;
    Count count_;
    std::map<std::string, State> iterators_;
};

}  // namespace tarn
