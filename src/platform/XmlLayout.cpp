#include "platform/XmlLayout.h"

#include <algorithm>
#include <climits>

#include "util/ReplacingFile.h"
#include "util/CStringBuilder.h"

namespace tarn {

namespace {

constexpr char kFieldMark = static_cast<char>(254);
const std::string kIndentStep = "   ";
// Pieces after which the indentation does not grow although they open no
// element of their own.
constexpr std::string_view kDeclarationPiece = "?xml version=\"1.0\" ?>";
constexpr std::string_view kDoctypePiece = "!DOCTYPE QBXML PUBLIC '-//INTUIT//DTD QBXML QBD 1.0//EN' >";

bool KeepsIndentation(std::string_view piece) {
    return piece == kDeclarationPiece || piece == kDoctypePiece || piece.ends_with("/>");
}

// A piece whose tag (up to and including its first ">") holds a blank: an
// element with attributes.
bool HasAttributes(std::string_view piece) {
    const size_t close = piece.find('>');
    const std::string_view tag = close == std::string_view::npos ? std::string_view{} : piece.substr(0, close + 1);
    return tag.find(' ') != std::string_view::npos;
}

void Unindent(std::string& indent) { indent.resize(indent.size() >= kIndentStep.size() ? indent.size() - kIndentStep.size() : 0); }

void AppendMarksAsLineBreaks(std::string& line, std::string_view piece) {
    for (size_t mark = piece.find(kFieldMark); mark != std::string_view::npos; mark = piece.find(kFieldMark)) {
        line.append(piece.substr(0, mark));
        line += "\r\n";
        piece.remove_prefix(mark + 1);
    }
    line.append(piece);
}

// The text cut at every "<" (the "<" itself dropped), one piece at a time.
class PieceReader {
public:
    explicit PieceReader(std::string_view text) : rest_(text) {}

    bool Done() const { return done_; }
    std::string_view Next() {
        const size_t at = rest_.find('<');
        const std::string_view piece = rest_.substr(0, at);
        if (at == std::string_view::npos) {
            done_ = true;
            rest_ = {};
        } else {
            rest_.remove_prefix(at + 1);
        }
        return piece;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

std::string WithoutChar(std::string_view text, char drop) {
    std::string kept;
    kept.reserve(text.size());
    for (size_t at = text.find(drop); at != std::string_view::npos; at = text.find(drop)) {
        kept.append(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    kept.append(text);
    return kept;
}

// Without CR LF pairs, then without the LF that remain.
std::string WithoutLineBreaks(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n')) {
        kept.append(text.substr(0, at > 0 && text[at - 1] == '\r' ? at - 1 : at));
        text.remove_prefix(at + 1);
    }
    kept.append(text);
    return kept;
}

}  // namespace

XmlLayout::XmlLayout(EventLoop& loop) : pump_(loop, EventsEvery) {}

void XmlLayout::LetEventsRun(size_t done, MonoTime& nextEvents) { pump_.LetEventsRun(done, nextEvents); }

void XmlLayout::Layout(std::string_view text, const LineSink& emit) {
    if (text.empty()) return;
    std::string indent;
    std::string line;
    const auto emitPiece = [&](std::string_view piece) {
        line = indent;
        line += '<';
        AppendMarksAsLineBreaks(line, piece);
        emit(line);
    };

    PieceReader pieces(text);
    // The text before the first "<" counts only when it is all there is.
    std::string_view piece = pieces.Next();
    if (!pieces.Done()) piece = pieces.Next();
    MonoTime nextEvents = pump_.FirstDeadline();
    size_t done = 0;
    bool lastEmitted = false;
    while (!pieces.Done()) {
        const std::string_view next = pieces.Next();
        if (piece.starts_with('/')) {
            Unindent(indent);
            emitPiece(piece);
        } else if (!next.starts_with('/')) {
            emitPiece(piece);
            if (!KeepsIndentation(piece)) indent += kIndentStep;
        } else if (HasAttributes(piece)) {
            emitPiece(piece);
        } else {
            // A simple element and its value: one line, field marks kept.
            line = indent;
            line += '<';
            line += piece;
            line += '<';
            line += next;
            emit(line);
            if (pieces.Done()) {
                lastEmitted = true;
                break;
            }
            piece = pieces.Next();
            LetEventsRun(++done, nextEvents);
            continue;
        }
        piece = next;
        LetEventsRun(++done, nextEvents);
    }
    if (!lastEmitted) {
        if (piece.starts_with('/')) Unindent(indent);
        emitPiece(piece);
    }
}

void XmlLayout::FormatXML(std::string& sXML) {
    CStringBuilder laidOut;
    // Room for the whole layout at once in the common case: the text plus
    // some indentation.
    laidOut.SetChunkSize(static_cast<int32_t>(std::min<size_t>(
        std::max<size_t>(CStringBuilder::kDefaultChunkSize, sXML.size() + sXML.size() / 2), INT32_MAX / 2)));
    const std::string lineEnd = "\r\n";
    Layout(WithoutLineBreaks(sXML), [&](const std::string& line) {
        laidOut.Append(line);
        laidOut.Append(lineEnd);
    });
    sXML = laidOut.ToString();
}

bool XmlLayout::WriteXML(std::string& sXML, const std::string& sFileName) {
    sXML = WithoutChar(sXML, '\n');
    ReplacingFile file(sFileName);
    if (!file.IsOpen()) return false;
    Layout(sXML, [&](const std::string& line) { file.Write(line); });
    return file.Commit();
}

}  // namespace tarn
