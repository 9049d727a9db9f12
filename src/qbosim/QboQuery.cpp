#include "qbosim/QboQuery.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "qbosim/QboFault.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

struct Token {
    enum class Kind { Word, Text, Number, Symbol, End };
    Kind Type = Kind::End;
    std::string Value;
    size_t At = 0;
};

std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isspace(c)) {
            ++i;
            continue;
        }
        Token token;
        token.At = i;
        if (std::isalpha(c) || c == '_') {
            size_t end = i;
            while (end < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '.'))
                ++end;
            token.Type = Token::Kind::Word;
            token.Value = std::string(text.substr(i, end - i));
            i = end;
        } else if (std::isdigit(c) || ((c == '-' || c == '.') && i + 1 < text.size() &&
                                        std::isdigit(static_cast<unsigned char>(text[i + 1])))) {
            size_t end = i + 1;
            while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '.'))
                ++end;
            token.Type = Token::Kind::Number;
            token.Value = std::string(text.substr(i, end - i));
            i = end;
        } else if (c == '\'') {
            std::string value;
            size_t end = i + 1;
            bool closed = false;
            while (end < text.size()) {
                if (text[end] == '\\' && end + 1 < text.size()) {
                    value += text[end + 1];
                    end += 2;
                } else if (text[end] == '\'') {
                    closed = true;
                    ++end;
                    break;
                } else {
                    value += text[end++];
                }
            }
            if (!closed) throw QboFault::Query("Lexical error at position " + std::to_string(i) + ": unclosed text");
            token.Type = Token::Kind::Text;
            token.Value = std::move(value);
            i = end;
        } else {
            const std::string_view two = text.substr(i, 2);
            token.Type = Token::Kind::Symbol;
            if (two == "<=" || two == ">=" || two == "!=" || two == "<>") {
                token.Value = two == "<>" ? "!=" : std::string(two);
                i += 2;
            } else if (std::string_view("=<>(),*").find(static_cast<char>(c)) != std::string_view::npos) {
                token.Value = std::string(1, static_cast<char>(c));
                ++i;
            } else {
                throw QboFault::Query("Lexical error at position " + std::to_string(i) + ": encountered \"" +
                                      std::string(1, static_cast<char>(c)) + "\"");
            }
        }
        tokens.push_back(std::move(token));
    }
    Token end;
    end.At = text.size();
    tokens.push_back(end);
    return tokens;
}

class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    const Token& Peek() const { return tokens_[at_]; }
    Token Take() { return tokens_[std::min(at_++, tokens_.size() - 1)]; }
    bool IsWord(const char* word) const {
        return Peek().Type == Token::Kind::Word && EqualsNoCase(Peek().Value, word);
    }
    bool IsSymbol(const char* symbol) const {
        return Peek().Type == Token::Kind::Symbol && Peek().Value == symbol;
    }
    [[noreturn]] void Fail(const std::string& expected) const {
        const Token& token = Peek();
        const std::string found = token.Type == Token::Kind::End ? "<EOF>" : token.Value;
        throw QboFault::Query("Encountered \"" + found + "\" at position " + std::to_string(token.At + 1) +
                              ". Was expecting " + expected);
    }
    void Expect(const char* word) {
        if (!IsWord(word)) Fail(word);
        Take();
    }
    void ExpectSymbol(const char* symbol) {
        if (!IsSymbol(symbol)) Fail(std::string("\"") + symbol + "\"");
        Take();
    }
    std::string Field() {
        if (Peek().Type != Token::Kind::Word) Fail("a field name");
        return Take().Value;
    }
    Json Value() {
        const Token token = Take();
        switch (token.Type) {
            case Token::Kind::Text:
                return Json(token.Value);
            case Token::Kind::Number:
                try {
                    return token.Value.find('.') == std::string::npos ? Json(std::stoll(token.Value))
                                                                      : Json(std::stod(token.Value));
                } catch (const std::exception&) {
                    throw QboFault::Query("The number " + token.Value + " is out of range");
                }
            case Token::Kind::Word:
                if (EqualsNoCase(token.Value, "true")) return Json(true);
                if (EqualsNoCase(token.Value, "false")) return Json(false);
                break;
            default:
                break;
        }
        --at_;
        Fail("a value");
    }
    int64_t Number() {
        if (Peek().Type != Token::Kind::Number || Peek().Value.find('.') != std::string::npos) Fail("a whole number");
        const std::string text = Take().Value;
        try {
            return std::stoll(text);
        } catch (const std::exception&) {
            throw QboFault::Query("The number " + text + " is out of range");
        }
    }

private:
    std::vector<Token> tokens_;
    size_t at_ = 0;
};

// A member as the query compares it: a reference by its value.
const Json* Operand(const Json& doc, const std::string& field) {
    const Json* value = QboJson::At(doc, field);
    if (value != nullptr && value->is_object() && value->contains("value")) value = &(*value)["value"];
    return value;
}

std::string Plain(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    return value.is_null() ? std::string() : value.dump();
}

// -1, 0, 1; numbers as numbers, times as times, text without regard to case.
int Compare(const Json& left, const Json& right) {
    auto sign = [](auto a, auto b) { return a < b ? -1 : (b < a ? 1 : 0); };
    auto asNumber = [](const Json& value, double& number) {
        if (value.is_number()) {
            number = value.get<double>();
            return true;
        }
        if (!value.is_string() || value.get<std::string>().empty()) return false;
        const std::string text = value.get<std::string>();
        char* end = nullptr;
        number = std::strtod(text.c_str(), &end);
        return end != nullptr && *end == '\0';
    };
    double a = 0, b = 0;
    if (!left.is_boolean() && !right.is_boolean() && asNumber(left, a) && asNumber(right, b)) return sign(a, b);
    const std::string leftText = Plain(left);
    const std::string rightText = Plain(right);
    int64_t leftTime = 0, rightTime = 0;
    if (QboJson::ParseTime(leftText, leftTime) && QboJson::ParseTime(rightText, rightTime))
        return sign(leftTime, rightTime);
    return sign(ToLower(leftText), ToLower(rightText));
}

// SQL LIKE with '%' only, without regard to case.
bool Like(std::string_view text, std::string_view pattern) {
    const std::string value = ToLower(text);
    const std::string like = ToLower(pattern);
    size_t v = 0, p = 0, starP = std::string::npos, starV = 0;
    while (v < value.size()) {
        if (p < like.size() && like[p] == '%') {
            starP = p++;
            starV = v;
        } else if (p < like.size() && like[p] == value[v]) {
            ++p;
            ++v;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < like.size() && like[p] == '%') ++p;
    return p == like.size();
}

bool Holds(const QboQuery::Condition& condition, const Json& doc) {
    const Json* value = Operand(doc, condition.Field);
    if (value == nullptr || value->is_null()) return condition.Op == "!=";
    if (condition.Op == "IN") {
        return std::any_of(condition.Values.begin(), condition.Values.end(),
                           [&](const Json& candidate) { return Compare(*value, candidate) == 0; });
    }
    const Json& right = condition.Values.front();
    if (condition.Op == "LIKE") return value->is_string() && right.is_string() && Like(value->get<std::string>(), right.get<std::string>());
    const int order = Compare(*value, right);
    if (condition.Op == "=") return order == 0;
    if (condition.Op == "!=") return order != 0;
    if (condition.Op == "<") return order < 0;
    if (condition.Op == ">") return order > 0;
    if (condition.Op == "<=") return order <= 0;
    return order >= 0;
}

}  // namespace

QboQuery QboQuery::Parse(std::string_view text) {
    Parser parser(Tokenize(text));
    QboQuery query;
    parser.Expect("SELECT");
    if (parser.IsSymbol("*")) {
        parser.Take();
    } else if (parser.IsWord("COUNT")) {
        parser.Take();
        parser.ExpectSymbol("(");
        parser.ExpectSymbol("*");
        parser.ExpectSymbol(")");
        query.count_ = true;
    } else {
        query.fields_.push_back(parser.Field());
        while (parser.IsSymbol(",")) {
            parser.Take();
            query.fields_.push_back(parser.Field());
        }
    }
    parser.Expect("FROM");
    if (parser.Peek().Type != Token::Kind::Word) parser.Fail("an entity name");
    query.entity_ = parser.Take().Value;
    if (parser.IsWord("WHERE")) {
        parser.Take();
        do {
            Condition condition;
            condition.Field = parser.Field();
            if (parser.IsWord("IN")) {
                parser.Take();
                condition.Op = "IN";
                parser.ExpectSymbol("(");
                condition.Values.push_back(parser.Value());
                while (parser.IsSymbol(",")) {
                    parser.Take();
                    condition.Values.push_back(parser.Value());
                }
                parser.ExpectSymbol(")");
            } else if (parser.IsWord("LIKE")) {
                parser.Take();
                condition.Op = "LIKE";
                condition.Values.push_back(parser.Value());
            } else {
                const Token op = parser.Peek();
                if (op.Type != Token::Kind::Symbol || op.Value == "(" || op.Value == ")" || op.Value == "," ||
                    op.Value == "*")
                    parser.Fail("an operator");
                parser.Take();
                condition.Op = op.Value;
                condition.Values.push_back(parser.Value());
            }
            query.where_.push_back(std::move(condition));
            if (!parser.IsWord("AND")) break;
            parser.Take();
        } while (true);
    }
    if (parser.IsWord("ORDERBY") || parser.IsWord("ORDER")) {
        if (parser.IsWord("ORDER")) {
            parser.Take();
            parser.Expect("BY");
        } else {
            parser.Take();
        }
        do {
            Order order;
            order.Field = parser.Field();
            if (parser.IsWord("DESC")) {
                parser.Take();
                order.Descending = true;
            } else if (parser.IsWord("ASC")) {
                parser.Take();
            }
            query.orderBy_.push_back(std::move(order));
            if (!parser.IsSymbol(",")) break;
            parser.Take();
        } while (true);
    }
    if (parser.IsWord("STARTPOSITION")) {
        parser.Take();
        query.startPosition_ = std::max<int64_t>(1, parser.Number());
    }
    if (parser.IsWord("MAXRESULTS")) {
        parser.Take();
        query.maxResults_ = std::clamp<int64_t>(parser.Number(), 0, MostResults);
    }
    if (parser.Peek().Type != Token::Kind::End) parser.Fail("<EOF>");
    return query;
}

bool QboQuery::Mentions(std::string_view field) const {
    return std::any_of(where_.begin(), where_.end(),
                       [&](const Condition& condition) { return EqualsNoCase(condition.Field, field); });
}

bool QboQuery::Matches(const Json& doc) const {
    return std::all_of(where_.begin(), where_.end(), [&](const Condition& condition) { return Holds(condition, doc); });
}

void QboQuery::Sort(std::vector<Json>& docs) const {
    if (orderBy_.empty()) return;
    std::stable_sort(docs.begin(), docs.end(), [this](const Json& a, const Json& b) {
        for (const Order& order : orderBy_) {
            const Json* left = Operand(a, order.Field);
            const Json* right = Operand(b, order.Field);
            const Json none;
            const int compared = Compare(left ? *left : none, right ? *right : none);
            if (compared != 0) return order.Descending ? compared > 0 : compared < 0;
        }
        return false;
    });
}

}  // namespace tarn
