#pragma once
#include <string>
#include <vector>

namespace tarn {

// A statement of QuickBooks Online's query language, built from fixed parts
// and quoted client values: a value is always one string literal (quote and
// backslash escaped), so a client's text can never change what is asked.
class QboStatement {
public:
    explicit QboStatement(std::string entity, std::string columns = "*")
        : entity_(std::move(entity)), columns_(std::move(columns)) {}

    // `field op 'value'`; op is one of = < > <= >= LIKE.
    QboStatement& Where(const std::string& field, const std::string& op, const std::string& value);
    // `field IN ('a', 'b')`.
    QboStatement& WhereIn(const std::string& field, const std::vector<std::string>& values);
    // `field = true|false` or `field IN (true, false)` for both.
    QboStatement& WhereActive(bool active, bool inactive);
    QboStatement& Page(long startPosition, long maxResults);

    std::string Text() const;
    // The count form of the same statement (SELECT COUNT(*) ..., no page).
    std::string CountText() const;
    const std::string& Entity() const { return entity_; }

    static std::string Literal(const std::string& value);

private:
    std::string Conditions() const;

    std::string entity_;
    std::string columns_;
    std::vector<std::string> conditions_;
    long start_ = 0;
    long max_ = 0;
};

}  // namespace tarn
