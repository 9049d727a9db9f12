#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qbosim/QboJson.h"

namespace tarn {

// One statement of QuickBooks Online's query language:
//   SELECT * | COUNT(*) | Field, ... FROM Entity
//   [WHERE Field op Value [AND ...]] [ORDERBY Field [ASC|DESC], ...]
//   [STARTPOSITION n] [MAXRESULTS n]
// with op one of = < > <= >= != LIKE ('%' any text) and IN (v, ...). Keywords
// and entity names are taken without regard to case; text compares without
// regard to case; a reference field compares by its value. A statement that
// cannot be parsed is a 4000 fault.
class QboQuery {
public:
    struct Condition {
        std::string Field;
        std::string Op;  // "=", "<", ">", "<=", ">=", "!=", "LIKE", "IN"
        std::vector<Json> Values;
    };
    struct Order {
        std::string Field;
        bool Descending = false;
    };

    static constexpr int64_t DefaultMaxResults = 100;
    static constexpr int64_t MostResults = 1000;

    static QboQuery Parse(std::string_view text);

    bool Count() const { return count_; }
    const std::vector<std::string>& Fields() const { return fields_; }
    const std::string& Entity() const { return entity_; }
    const std::vector<Condition>& Where() const { return where_; }
    int64_t StartPosition() const { return startPosition_; }
    int64_t MaxResults() const { return maxResults_; }

    // Whether a condition names the field (such as "Active").
    bool Mentions(std::string_view field) const;
    bool Matches(const Json& doc) const;
    // Sorts by the ORDERBY fields (then as given).
    void Sort(std::vector<Json>& docs) const;

private:
    bool count_ = false;
    std::vector<std::string> fields_;  // empty: every field
    std::string entity_;
    std::vector<Condition> where_;
    std::vector<Order> orderBy_;
    int64_t startPosition_ = 1;
    int64_t maxResults_ = DefaultMaxResults;
};

}  // namespace tarn
