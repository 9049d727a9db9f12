#pragma once
#include <functional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// Writes qbXML as QuickBooks does: one element per line, lines ended by
// CR LF, no indentation, text and attribute values escaped. A whole reply is
// written into one text: a part of it is marked (Mark) before it is written,
// and then wrapped, filtered or dropped in place.
class QbxmlWriter {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    // <?xml version="1.0" ?>
    void Declaration();
    void Open(std::string_view name, const Attributes& attributes = {});
    void Close(std::string_view name);
    // <name attributes />
    void Empty(std::string_view name, const Attributes& attributes);
    void Element(std::string_view name, std::string_view value);
    // Writes (path, value) pairs in order, "BillAddress/City" inside its
    // aggregate; consecutive paths share their open aggregates. Empty values
    // are left out, and so is an aggregate with nothing in it.
    void Fields(std::span<const std::pair<std::string, std::string>> pathValues);
    // The same for pairs that view texts kept by the caller.
    void Fields(const std::vector<std::pair<std::string_view, std::string_view>>& pathValues);

    // Where the text written next begins.
    size_t Mark() const { return text_.size(); }
    // Drops what was written since `mark`.
    void DropFrom(size_t mark) { text_.resize(mark); }
    // Puts what was written since `mark` inside <name attributes>...</name>,
    // or writes <name attributes /> when nothing was.
    void EncloseFrom(size_t mark, std::string_view name, const Attributes& attributes);

    // Keeps of every top-level element (a ...Ret) written since `mark` only
    // the children named in `names`, with what is inside them: IncludeRetElement.
    void KeepRetElements(size_t mark, const std::set<std::string>& names);

    // How many top-level elements (...Rets) were written since `mark`: retCount.
    size_t CountRets(size_t mark) const;

    // Adds to the end of every top-level element written since `mark` the
    // text `extra` gives for its identifier (its ListID or TxnID child):
    // OwnerID's DataExtRet.
    void AppendToRets(size_t mark, const std::function<std::string(const std::string& id)>& extra);

    const std::string& Text() const { return text_; }
    // Hands the text over; the writer is empty afterwards.
    std::string TakeText() { return std::exchange(text_, std::string()); }

    static std::string Escape(std::string_view value);

private:
    std::string text_;
};

}  // namespace tarn
