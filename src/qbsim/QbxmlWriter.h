#pragma once
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// Writes qbXML as QuickBooks does: one element per line, lines ended by
// CR LF, no indentation, text and attribute values escaped.
class QbxmlWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    void Open(std::string_view name, const Attributes& attributes = {});
    void Close(std::string_view name);
    // <name attributes />
    void Empty(std::string_view name, const Attributes& attributes);
    void Element(std::string_view name, std::string_view value);
    // Writes (path, value) pairs in order, "BillAddress/City" inside its
    // aggregate; consecutive paths share their open aggregates. Empty values
    // are left out, and so is an aggregate with nothing in it.
    void Fields(const std::vector<std::pair<std::string, std::string>>& pathValues);
    void Append(const QbxmlWriter& other) { text_ += other.text_; }

    // Keeps of every top-level element (a ...Ret) only the children named in
    // `names`, with what is inside them: IncludeRetElement.
    void KeepRetElements(const std::set<std::string>& names);

    // Adds to the end of every top-level element the text `extra` gives for
    // its identifier (its ListID or TxnID child): OwnerID's DataExtRet.
    void AppendToRets(const std::function<std::string(const std::string& id)>& extra);

    bool IsEmpty() const { return text_.empty(); }
    const std::string& Text() const { return text_; }

    static std::string Escape(std::string_view value);

private:
    void StartTag(std::string_view name, const Attributes& attributes);

    std::string text_;
};

}  // namespace tarn
