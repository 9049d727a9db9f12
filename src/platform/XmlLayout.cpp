#include "platform/XmlLayout.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "util/ReplacingFile.h"

namespace tarn {

namespace {

constexpr char kFieldMark = static_cast<char>(254);
constexpr size_t kIndentStep = 3;  // blanks per level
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

void Unindent(size_t& indent) { indent = indent >= kIndentStep ? indent - kIndentStep : 0; }

size_t FieldMarks(std::string_view piece) {
    if (std::memchr(piece.data(), kFieldMark, piece.size()) == nullptr) return 0;
    return static_cast<size_t>(std::count(piece.begin(), piece.end(), kFieldMark));
}

// Most lines are short: their indentation and text are copied as one block
// of fixed size (a few vector moves, no library call), which may write up to
// kBlock bytes past the line (LineBuffer keeps that much room to spare) and
// read past its text when the text goes on that far.
constexpr size_t kBlock = 64;
constexpr char kBlanks[kBlock + 1] = "                                                                ";

char* CopyBlanks(size_t count, char* to) {
    if (count <= kBlock) std::memcpy(to, kBlanks, kBlock);
    else std::memset(to, ' ', count);
    return to + count;
}

char* CopyText(std::string_view line, const char* textEnd, char* to) {
    if (line.size() <= kBlock && static_cast<size_t>(textEnd - line.data()) >= kBlock) std::memcpy(to, line.data(), kBlock);
    else std::memcpy(to, line.data(), line.size());
    return to + line.size();
}

// Copies the piece to `to` with every field mark turned into CR LF; answers
// the end of what it wrote.
char* CopyMarksAsLineBreaks(std::string_view piece, char* to) {
    for (const char c : piece) {
        if (c == kFieldMark) {
            *to++ = '\r';
            *to++ = '\n';
        } else {
            *to++ = c;
        }
    }
    return to;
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

// Removes every `drop` from the text, in place.
void DropChar(std::string& text, char drop) {
    text.erase(std::remove(text.begin(), text.end(), drop), text.end());
}

// Removes every CR LF pair, then every LF left, in place: an LF goes, and so
// does a CR right before it.
void DropLineBreaks(std::string& text) {
    char* const data = text.data();
    const size_t size = text.size();
    size_t kept = 0;
    size_t start = 0;
    for (const char* at; (at = static_cast<const char*>(std::memchr(data + start, '\n', size - start))) != nullptr;) {
        size_t end = static_cast<size_t>(at - data);
        const size_t next = end + 1;
        if (end > start && data[end - 1] == '\r') --end;
        std::memmove(data + kept, data + start, end - start);
        kept += end - start;
        start = next;
    }
    std::memmove(data + kept, data + start, size - start);
    text.resize(kept + size - start);
}

// The laid-out lines: written in place through Room(), which grows the
// buffer by doubling, so laying out stays linear in the text.
class LineBuffer {
public:
    explicit LineBuffer(size_t expected = 0) { Reserve(expected); }
    // Spare bytes that Room() keeps writable past the room it gives.
    static constexpr size_t kSpare = 64;

    // `size` bytes at the end of the content, to be written by the caller
    // (who may write kSpare bytes further; they are not content).
    char* Room(size_t size) {
        if (used_ + size + kSpare > data_.size()) Extend(used_ + size + kSpare);
        char* const at = data_.data() + used_;
        used_ += size;
        return at;
    }
    void LineDone() {}
    std::string_view Content() const { return {data_.data(), used_}; }
    void Clear() { used_ = 0; }
    std::string Take() {
        data_.resize(used_);
        used_ = 0;
        return std::move(data_);
    }

private:
    // The string's size runs ahead of the content by a step at a time, so
    // the bytes it clears are still in the cache when the lines are written
    // over them; its capacity doubles when full.
    void Extend(size_t needed) {
        constexpr size_t kStep = 256u << 10;
        if (needed > data_.capacity()) Reserve(std::max(needed, data_.capacity() * 2));
        data_.resize(std::min(data_.capacity(), std::max(needed, data_.size() + kStep)));
    }
    // A large buffer asks for huge pages before it is first touched: a
    // fresh buffer of many megabytes otherwise costs a page fault per 4 KB,
    // more than the layout itself.
    void Reserve(size_t size) {
        constexpr uintptr_t kHugePage = 2u << 20;
        data_.reserve(size);
        const uintptr_t start = (reinterpret_cast<uintptr_t>(data_.data()) + kHugePage - 1) & ~(kHugePage - 1);
        const uintptr_t end = (reinterpret_cast<uintptr_t>(data_.data()) + size) & ~(kHugePage - 1);
        if (end > start) madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }

    std::string data_;
    size_t used_ = 0;
};

// Lines laid out for a file: collected a chunk at a time, then handed to it.
class FileLines {
public:
    explicit FileLines(ReplacingFile& file) : file_(file), lines_(kChunk + 4096) {}
    char* Room(size_t size) { return lines_.Room(size); }
    void LineDone() {
        if (lines_.Content().size() >= kChunk) Hand();
    }
    void Hand() {
        file_.WriteBytes(lines_.Content());
        lines_.Clear();
    }

private:
    static constexpr size_t kChunk = 1 << 16;

    ReplacingFile& file_;
    LineBuffer lines_;
};

}  // namespace

XmlLayout::XmlLayout(EventLoop& loop) : pump_(loop, EventsEvery) {}

void XmlLayout::LetEventsRun(size_t done, MonoTime& nextEvents) { pump_.LetEventsRun(done, nextEvents); }

template <typename Sink>
void XmlLayout::Layout(std::string_view text, Sink& sink) {
    if (text.empty()) return;
    const char* const textEnd = text.data() + text.size();
    // Most texts hold no field mark at all: one search then spares a search
    // per line.
    const bool anyMarks = std::memchr(text.data(), kFieldMark, text.size()) != nullptr;
    size_t indent = 0;
    const auto emit = [&](std::string_view line, bool marksAsLineBreaks) {
        const size_t marks = marksAsLineBreaks && anyMarks ? FieldMarks(line) : 0;
        char* at = sink.Room(indent + 1 + line.size() + marks + 2);
        at = CopyBlanks(indent, at);
        *at++ = '<';
        at = marks == 0 ? CopyText(line, textEnd, at) : CopyMarksAsLineBreaks(line, at);
        std::memcpy(at, "\r\n", 2);
        sink.LineDone();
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
            emit(piece, true);
        } else if (!next.starts_with('/')) {
            emit(piece, true);
            if (!KeepsIndentation(piece)) indent += kIndentStep;
        } else if (HasAttributes(piece)) {
            emit(piece, true);
        } else {
            // A simple element and its value: one line, field marks kept. The
            // two pieces and the "<" between them stand side by side in the
            // text.
            emit(std::string_view(piece.data(), static_cast<size_t>(next.data() + next.size() - piece.data())),
                 false);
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
        emit(piece, true);
    }
}

void XmlLayout::FormatXML(std::string& sXML) {
    DropLineBreaks(sXML);
    // Room for the whole layout at once in the common case: the text plus
    // its indentation and line ends.
    LineBuffer lines(sXML.size() + sXML.size() / 2 + 64);
    Layout(sXML, lines);
    sXML = lines.Take();
}

bool XmlLayout::WriteXML(std::string& sXML, const std::string& sFileName) {
    ReplacingFile file(sFileName);
    return WriteXML(sXML, file);
}

bool XmlLayout::WriteXML(std::string& sXML, ReplacingFile& file) {
    DropChar(sXML, '\n');
    if (!file.IsOpen()) return false;
    FileLines lines(file);
    Layout(sXML, lines);
    lines.Hand();
    return file.Commit();
}

}  // namespace tarn
