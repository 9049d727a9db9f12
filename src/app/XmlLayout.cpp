#include "app/XmlLayout.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/EventLoop.h"
#include "util/CStringBuilder.h"
#include "util/RaisedError.h"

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

// Output to a hidden file beside the target that replaces the target only
// once everything was written.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target) : target_(target) {
        const size_t slash = target.rfind('/');
        const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
        const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            const std::string suffix = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
            // Cut, so that the name of a long target still fits the folder's limit.
            std::string stem = "." + name;
            if (stem.size() + suffix.size() > NAME_MAX) stem.resize(NAME_MAX - suffix.size());
            temp_ = folder + stem + suffix;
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
        buffer_ += line;
        buffer_ += "\r\n";
        if (buffer_.size() >= kFlushAt) Flush();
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
        size_t done = 0;
        while (!failed_ && done < buffer_.size()) {
            const ssize_t written = write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) failed_ = true;
            else done += static_cast<size_t>(written);
        }
        buffer_.clear();
    }

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool failed_ = false;
    std::string buffer_;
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
    MonoTime nextEvents = loop_.GetClock().Monotonic() + EventsEvery;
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

bool XmlLayout::CanReplace(const std::string& sFileName) {
    const ReplacingFile file(sFileName);
    return file.IsOpen();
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
