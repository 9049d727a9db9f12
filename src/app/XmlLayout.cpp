#include "app/XmlLayout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/EventLoop.h"
#include "util/RaisedError.h"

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

// Output to a hidden file beside the target that replaces the target only
// once everything was written.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target) : target_(target) {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            temp_ = folder + "." + name + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
            fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && errno != EEXIST) break;
        }
    }
    ~ReplacingFile() {
        if (fd_ >= 0) {
            close(fd_);
            unlink(temp_.c_str());
        }
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void Write(const std::string& line) {
        char* at = Room(line.size() + 2);
        std::memcpy(at, line.data(), line.size());
        std::memcpy(at + line.size(), "\r\n", 2);
        LineDone();
    }
    // A line is written into Room() (as LineBuffer's), then LineDone() called.
    char* Room(size_t size) { return buffer_.Room(size); }
    void LineDone() {
        if (buffer_.Content().size() >= kFlushAt) Flush();
    }
    // True when the target now holds everything written.
    bool Commit() {
        Flush();
        const bool closed = close(fd_) == 0;
        fd_ = -1;
        if (failed_ || !closed || rename(temp_.c_str(), target_.c_str()) != 0) {
            unlink(temp_.c_str());
            return false;
        }
        return true;
    }

private:
    static constexpr size_t kFlushAt = 1 << 16;

    void Flush() {
        const std::string_view content = buffer_.Content();
        size_t done = 0;
        while (!failed_ && done < content.size()) {
            const ssize_t written = write(fd_, content.data() + done, content.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failed_ = true;
            else done += static_cast<size_t>(written);
        }
        buffer_.Clear();
    }

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool failed_ = false;
    LineBuffer buffer_{kFlushAt + 4096};
};

}  // namespace

XmlLayout::XmlLayout(EventLoop& loop) : loop_(loop) {}

void XmlLayout::LetEventsRun(size_t done, MonoTime& nextEvents) {
    // Reading the clock costs as much as laying out a short piece.
    constexpr size_t kPiecesPerLook = 16;
    Clock& clock = loop_.GetClock();
    if (done % kPiecesPerLook != 0 || clock.Monotonic() < nextEvents) return;
    loop_.ProcessPendingEvents();
    nextEvents = clock.Monotonic() + EventsEvery;
}

template <typename Sink>
void XmlLayout::Layout(std::string_view text, Sink& sink) {
    if (text.empty()) return;
    const char* const textEnd = text.data() + text.size();
    size_t indent = 0;
    const auto emit = [&](std::string_view line, bool marksAsLineBreaks) {
        const size_t marks = marksAsLineBreaks ? FieldMarks(line) : 0;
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
    MonoTime nextEvents = loop_.GetClock().Monotonic() + EventsEvery;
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
    DropChar(sXML, '\n');
    ReplacingFile file(sFileName);
    if (!file.IsOpen()) return false;
    Layout(sXML, file);
    return file.Commit();
}

bool XmlLayout::WriteErrorFile(const std::string& sFileName, const std::string& sCode, const std::string& sMessage) {
    ReplacingFile file(sFileName);
    if (!file.IsOpen()) return false;
    file.Write("ERROR " + sCode);
    file.Write(sMessage);
    return file.Commit();
}

void XmlLayout::ReadTextFile(const std::string& sFileName, std::string& sText) {
    sText.clear();
    std::ifstream in(sFileName, std::ios::binary);
    if (!in) {
        const int error = errno;
        throw RaisedError(error, "ReadTextFile", sFileName + ": " + std::strerror(error));
    }
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw RaisedError(EIO, "ReadTextFile", sFileName + ": " + std::strerror(EIO));
    sText.reserve(content.size() + 2);
    size_t start = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\r') continue;
        sText.append(content, start, i - start);
        sText += "\r\n";
        if (i + 1 < content.size() && content[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < content.size()) {
        sText.append(content, start, std::string::npos);
        sText += "\r\n";
    }
}

}  // namespace tarn
