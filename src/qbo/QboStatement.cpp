#include "qbo/QboStatement.h"

namespace tarn {

std::string QboStatement::Literal(const std::string& value) {
    std::string text = "'";
    for (char c : value) {
        if (c == '\'' || c == '\\') text += '\\';
        // Line breaks and other controls cannot stand in a literal.
        text += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
    }
    return text + "'";
}

QboStatement& QboStatement::Where(const std::string& field, const std::string& op, const std::string& value) {
    conditions_.push_back(field + " " + op + " " + Literal(value));
    return *this;
}

QboStatement& QboStatement::WhereIn(const std::string& field, const std::vector<std::string>& values) {
    std::string list;
    for (const std::string& value : values) list += (list.empty() ? "" : ", ") + Literal(value);
    conditions_.push_back(field + " IN (" + list + ")");
    return *this;
}

QboStatement& QboStatement::WhereActive(bool active, bool inactive) {
    if (active && inactive) {
        conditions_.push_back("Active IN (true, false)");
    } else {
        conditions_.push_back(std::string("Active = ") + (active ? "true" : "false"));
    }
    return *this;
}

QboStatement& QboStatement::Page(long startPosition, long maxResults) {
    start_ = startPosition;
    max_ = maxResults;
    return *this;
}

std::string QboStatement::Conditions() const {
    std::string text;
    for (const std::string& condition : conditions_) text += (text.empty() ? " WHERE " : " AND ") + condition;
    return text;
}

std::string QboStatement::Text() const {
    std::string text = "SELECT " + columns_ + " FROM " + entity_ + Conditions();
    if (start_ > 0) text += " STARTPOSITION " + std::to_string(start_);
    if (max_ > 0) text += " MAXRESULTS " + std::to_string(max_);
    return text;
}

std::string QboStatement::CountText() const { return "SELECT COUNT(*) FROM " + entity_ + Conditions(); }

}  // namespace tarn
