#include "qbo/QboFieldMap.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "qbo/QboReferences.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr std::pair<const char*, const char*> kAddressParts[] = {
    {"Addr1", "Line1"}, {"Addr2", "Line2"}, {"Addr3", "Line3"}, {"Addr4", "Line4"}, {"Addr5", "Line5"},
    {"City", "City"},   {"State", "CountrySubDivisionCode"}, {"PostalCode", "PostalCode"}, {"Country", "Country"},
};

// The prefix of a qbXML path up to its last "/" ("" for none).
std::string Parent(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string Leaf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

namespace {

bool IsIndex(const std::string& key) {
    return !key.empty() && key.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

const nlohmann::json* QboFieldMap::At(const nlohmann::json& in, const std::string& path) {
    const nlohmann::json* value = &in;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (value->is_array() && IsIndex(key)) {
            const size_t index = std::stoul(key);
            if (index >= value->size()) return nullptr;
            value = &(*value)[index];
        } else {
            if (!value->is_object() || !value->contains(key)) return nullptr;
            value = &(*value)[key];
        }
        if (dot == std::string::npos) return value->is_null() ? nullptr : value;
        start = dot + 1;
    }
}

void QboFieldMap::Set(nlohmann::json& out, const std::string& path, nlohmann::json value) {
    nlohmann::json* target = &out;
    size_t start = 0;
    while (true) {
        const size_t dot = path.find('.', start);
        const std::string key = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        nlohmann::json* next = nullptr;
        if (IsIndex(key)) {
            // An index makes (or extends) an array of objects.
            if (!target->is_array()) *target = nlohmann::json::array();
            const size_t index = std::stoul(key);
            while (target->size() <= index) target->push_back(nlohmann::json::object());
            next = &(*target)[index];
        } else {
            next = &(*target)[key];
        }
        if (dot == std::string::npos) {
            *next = std::move(value);
            return;
        }
        target = next;
        start = dot + 1;
    }
}

std::string QboFieldMap::AmountText(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", std::round(amount * 100.0) / 100.0 + 0.0);
    return text;
}

std::string QboFieldMap::Text(const nlohmann::json& value, FieldKind kind) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number()) {
        const double number = value.get<double>();
        return kind == FieldKind::Number ? NumberText(number) : AmountText(number);
    }
    return {};
}

std::optional<double> QboFieldMap::Number(const std::string& text) {
    const std::string_view digits = TrimBlanks(text);
    double number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(number)) return std::nullopt;
    return number;
}

void QboFieldMap::ToJson(const QbxmlNode& in, const std::vector<QboField>& fields, nlohmann::json& out,
                         QboReferences& refs, const std::string& object) {
    for (const QboField& field : fields) {
        if (!field.Writable) continue;
        const QbxmlNode* node = in.Find(field.Qbxml);
        if (node == nullptr) continue;
        switch (field.Kind) {
            case FieldKind::Text:
                Set(out, field.Json, node->Text);
                break;
            case FieldKind::Bool:
                Set(out, field.Json, node->Text == "true" || node->Text == "1");
                break;
            case FieldKind::Amount:
            case FieldKind::Number:
                if (std::optional<double> number = Number(node->Text)) Set(out, field.Json, *number);
                break;
            case FieldKind::Ref:
                Set(out, field.Json, {{"value", refs.IdOf(field.RefList, *node, object)}});
                break;
            case FieldKind::Address: {
                nlohmann::json address = nlohmann::json::object();
                for (auto [qbxml, json] : kAddressParts)
                    if (const QbxmlNode* part = node->Child(qbxml)) address[json] = part->Text;
                Set(out, field.Json, std::move(address));
                break;
            }
        }
    }
}

void QboFieldMap::ToQbxml(const nlohmann::json& in, const std::vector<QboField>& fields, QbxmlReply& out) {
    std::string open;  // the group element open now
    const auto enter = [&](const std::string& group) {
        if (group == open) return;
        if (!open.empty()) out.Close(open);
        if (!group.empty()) out.Open(group);
        open = group;
    };
    for (const QboField& field : fields) {
        const nlohmann::json* value = At(in, field.Json);
        if (value == nullptr) continue;
        const std::string leaf = Leaf(field.Qbxml);
        switch (field.Kind) {
            case FieldKind::Ref: {
                if (!value->is_object()) break;
                enter(Parent(field.Qbxml));
                out.Ref(leaf, value->value("value", ""), value->value("name", ""));
                break;
            }
            case FieldKind::Address: {
                if (!value->is_object()) break;
                bool any = false;
                for (auto [qbxml, json] : kAddressParts) any = any || value->contains(json);
                if (!any) break;
                enter(Parent(field.Qbxml));
                out.Open(leaf);
                for (auto [qbxml, json] : kAddressParts)
                    if (const nlohmann::json* part = At(*value, json)) out.Element(qbxml, Text(*part));
                out.Close(leaf);
                break;
            }
            default: {
                const std::string text = Text(*value, field.Kind);
                if (text.empty()) break;
                enter(Parent(field.Qbxml));
                out.Element(leaf, text);
            }
        }
    }
    enter("");
}

}  // namespace tarn
