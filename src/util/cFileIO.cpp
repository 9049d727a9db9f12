#include "util/cFileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/AppPath.h"
#include "util/FileSystemOps.h"
#include "util/IniFile.h"
#include "util/RaisedError.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr char kAttributeMark = static_cast<char>(254);
const char* const kHexDigits = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex digit pairs to bytes; an odd last digit is a byte of its own. False on
// any character that is not a hex digit.
bool DecodeHex(const std::string& text, std::string& bytes) {
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = HexValue(text[i]);
        const int low = i + 1 < text.size() ? HexValue(text[i + 1]) : 0;
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += static_cast<char>(i + 1 < text.size() ? high * 16 + low : high);
    }
    return true;
}

std::string WithForwardSlashes(std::string path) {
    for (char& c : path) {
        if (c == '\\') {
            c = '/';
        }
    }
    return path;
}

// A folder as given by a caller or a settings file: "\\" written "/" and
// "%AppPath%" (any case) replaced by the program's folder.
std::string ExpandFolder(const std::string& sPath) {
    return ReplaceNoCase(WithForwardSlashes(sPath), "%apppath%", AppPath::Folder());
}

std::string WithSlash(const std::string& folder) {
    return folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

cFileIO::DateTime FromStatx(const struct statx_timestamp& stamp) {
    return cFileIO::DateTime(std::chrono::seconds(stamp.tv_sec));
}

// 1 January 1601, 00:00:00 UTC: the time of a file that cannot be read.
const cFileIO::DateTime kNoFileTime{std::chrono::seconds(-11644473600LL)};

}  // namespace

cFileIO::cFileIO() : folder_(AppPath::Folder()) {}

cFileIO::~cFileIO() { CloseFile(); }

void cFileIO::ClearError() {
    errorText_.clear();
    errorNumber_ = 0;
}

void cFileIO::SetError(int32_t number, const std::string& text) {
    errorNumber_ = number;
    errorText_ = text;
}

bool cFileIO::ReadErrorHandler(std::string& sText, int32_t& iNumber) const {
    sText = errorText_;
    iNumber = errorText_.empty() ? 0 : errorNumber_;
    return !errorText_.empty();
}

int32_t cFileIO::FileSize() const {
    struct stat info {};
    if (fd_ < 0 || fstat(fd_, &info) != 0) {
        return -1;
    }
    return static_cast<int32_t>(static_cast<uint32_t>(info.st_size));
}

std::string cFileIO::FullFileName() const { return FilePath() + fileName_; }

void cFileIO::SetFullFileName(const std::string& sFullName) {
    const std::string full = WithForwardSlashes(sFullName);
    const size_t slash = full.rfind('/');
    if (slash == std::string::npos) {
        folder_ = AppPath::Folder();
        fileName_ = full;
    } else {
        folder_ = ExpandFolder(full.substr(0, slash + 1));
        fileName_ = full.substr(slash + 1);
    }
}

std::string cFileIO::FileNameNoExt() const {
    const size_t dot = fileName_.rfind('.');
    return dot == std::string::npos ? fileName_ : fileName_.substr(0, dot);
}

std::string cFileIO::FileExt() const {
    const size_t dot = fileName_.rfind('.');
    return dot == std::string::npos ? std::string() : fileName_.substr(dot + 1);
}

void cFileIO::SetFileExt(const std::string& sExt) { RenameFile(FileNameNoExt() + "." + sExt); }

std::string cFileIO::FilePath() const { return WithSlash(folder_); }

void cFileIO::SetFilePath(const std::string& sPath) { folder_ = ExpandFolder(sPath); }

std::string cFileIO::FilePathShort() {
    folder_ = WithSlash(folder_);
    return folder_;
}

bool cFileIO::OpenFile(const std::string& sFileName, const std::string& sMode, const std::string& sFolder) {
    ClearError();
    if (!sFileName.empty()) {
        SetFullFileName(sFileName);
        if (!sFolder.empty()) {
            SetFilePath(sFolder);
        }
    }
    // A handle still held would keep its lock and make this open fail.
    CloseFile();
    const bool readWrite = sMode == "RW" || sMode == "WR" || sMode.empty();
    const bool writeOnly = sMode == "W";
    const int flags = readWrite ? (O_RDWR | O_CREAT) : writeOnly ? (O_WRONLY | O_CREAT) : O_RDONLY;
    const std::string path = FullFileName();
    const auto fail = [&](int error, const char* description) {
        SetError(error, "modMain.OpenFile(" + path + "):" + description);
        return false;
    };
    // Non-blocking only so that a FIFO in the file's place cannot hold the
    // open (on a regular file the flag changes nothing).
    const int fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, private_ ? 0600 : 0666);
    if (fd < 0) {
        const int error = errno;
        return fail(error, std::strerror(error));
    }
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return fail(EISDIR, std::strerror(EISDIR));
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        close(fd);
        return fail(error, error == EWOULDBLOCK ? "The file is in use by another process" : std::strerror(error));
    }
    fd_ = fd;
    cutOnClose_ = flushOnClose_ = readWrite || writeOnly;
    readAccess_ = !writeOnly;
    marked_ = false;
    if (readAccess_) {
        unsigned char mark[2] = {0, 0};
        marked_ = pread(fd_, mark, 2, 0) == 2 && mark[0] == 0xFF && mark[1] == 0xFE;
        cursor_ = 0;
    }
    return true;
}

void cFileIO::CloseFile() {
    if (fd_ < 0) {
        return;
    }
    ClearError();
    if (cutOnClose_) {
        // Bytes left past the cursor would stay in the file: say so.
        if (ftruncate(fd_, cursor_ < 0 ? 0 : cursor_) != 0) {
            const int error = errno;
            SetError(error, "modMain.CloseFile():" + std::string(std::strerror(error)));
        }
    }
    if (flushOnClose_ && syncOnClose_) {
        fsync(fd_);
    }
    close(fd_);
    fd_ = -1;
}

void cFileIO::PlaceCursor(int32_t iStart) {
    int32_t start = iStart == -1 ? cursor_ : iStart;
    if (start < 0) {
        start = 0;
    }
    if (start == 0 && marked_) {
        start = 2;
    }
    cursor_ = start;
}

void cFileIO::ReadData(std::string& sText, int32_t iStart, int32_t iLength, const std::string& sFormat) {
    sText.clear();
    ClearError();
    PlaceCursor(iStart);
    if (fd_ < 0) {
        SetError(EBADF, "modMain.ReadData():" + std::string(std::strerror(EBADF)));
        return;
    }
    const int64_t size = FileSize();
    int64_t length = iLength;
    if (length > 0) {
        if (cursor_ >= size) {
            return;
        }
        length = std::min<int64_t>(length, size - cursor_);
    } else {
        length = size - cursor_;
    }
    if (length <= 0) {
        return;
    }
    std::string bytes(static_cast<size_t>(length), '\0');
    const ssize_t got = pread(fd_, bytes.data(), bytes.size(), cursor_);
    if (got < 0) {
        const int error = errno;
        SetError(error, "modMain.ReadData():" + std::string(std::strerror(error)));
        return;
    }
    bytes.resize(static_cast<size_t>(got));
    cursor_ += static_cast<int32_t>(got);
    if (!marked_) {
        sText = std::move(bytes);
        return;
    }
    const bool hex = sFormat.find_first_of("Xx") != std::string::npos;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const unsigned char unit[2] = {static_cast<unsigned char>(bytes[i]),
                                       static_cast<unsigned char>(i + 1 < bytes.size() ? bytes[i + 1] : 0)};
        for (unsigned char byte : unit) {
            if (byte == 0) {
                continue;
            }
            if (hex) {
                sText += kHexDigits[byte >> 4];
                sText += kHexDigits[byte & 15];
            } else {
                sText += static_cast<char>(byte);
            }
        }
    }
}

std::string cFileIO::ReadAllData() {
    std::string text;
    ReadData(text, 0, FileSize());
    return text;
}

void cFileIO::InputLine(std::string& sText) {
    sText.clear();
    ClearError();
    const int32_t chunk = marked_ ? 200 : 100;
    const int32_t bytesPerChar = marked_ ? 2 : 1;
    while (cursor_ < FileSize()) {
        PlaceCursor(-1);
        const int32_t chunkStart = cursor_;
        std::string piece;
        ReadData(piece, chunkStart, chunk);
        if (!errorText_.empty()) {
            SetError(errorNumber_, "InputLine(" + sText + "):" + errorText_.substr(errorText_.find("):") + 2));
            return;
        }
        if (piece.empty()) {
            break;
        }
        // A CR at the end of the piece may be the first half of a CR LF: leave
        // it for the next piece.
        if (piece.size() > 1 && piece.back() == '\r' && cursor_ < FileSize()) {
            piece.pop_back();
            cursor_ -= bytesPerChar;
        }
        // The earliest line end counts, so lines with mixed ends stay apart.
        const size_t end = inputLineCRLFOnly_ ? piece.find("\r\n") : piece.find_first_of("\r\n");
        if (end == std::string::npos) {
            sText += piece;
            continue;
        }
        const size_t endLength = piece.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        sText += piece.substr(0, end);
        cursor_ = chunkStart + static_cast<int32_t>(end + endLength) * bytesPerChar;
        break;
    }
    if (!inputLineCRLFOnly_) {
        std::erase_if(sText, [](char c) { return c == '\r' || c == '\n'; });
    }
}

void cFileIO::WriteAt(const std::string& bytes, int32_t iStart, const char* errorPrefix) {
    PlaceCursor(iStart);
    if (bytes.empty()) {
        return;
    }
    if (fd_ < 0) {
        SetError(EBADF, errorPrefix + std::string(std::strerror(EBADF)));
        return;
    }
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = pwrite(fd_, bytes.data() + written, bytes.size() - written, cursor_);
        if (n < 0) {
            const int error = errno;
            if (error == EINTR) {
                continue;
            }
            SetError(error, errorPrefix + std::string(std::strerror(error)));
            return;
        }
        written += static_cast<size_t>(n);
        cursor_ += static_cast<int32_t>(n);
    }
}

void cFileIO::WriteData(std::string& sText, int32_t iStart, const std::string& sFormat) {
    ClearError();
    if (sFormat.find('A') != std::string::npos) ReplaceCharInPlace(sText, kAttributeMark, "\r\n");
    if (sFormat.find('X') == std::string::npos) {
        WriteAt(sText, iStart, "modMain.WriteData():");
        return;
    }
    std::string bytes;
    if (!DecodeHex(sText, bytes)) {
        SetError(EINVAL, "modMain.WriteData():not a text of hexadecimal digits");
        return;
    }
    WriteAt(bytes, iStart, "modMain.WriteData():");
}

void cFileIO::WriteData(const std::string& sText, int32_t iStart, const std::string& sFormat) {
    std::string copy = sText;
    WriteData(copy, iStart, sFormat);
}

void cFileIO::PrintLine(const std::string& sText) {
    ClearError();
    WriteAt(sText + "\r\n", -1, "modMain.PrintLine():");
}

void cFileIO::ValidateFile(const std::string& sFullFileName) {
    if (!OpenFile(sFullFileName, "R") && OpenFile(sFullFileName, "W")) {
        cursor_ = FileSize();
    }
    CloseFile();
}

void cFileIO::ValidateDirectory(const std::string& sFolder) {
    FileSystemOps::MakeFolders(sFolder.empty() ? FilePath() : WithSlash(ExpandFolder(sFolder)), private_ ? 0700 : 0777);
}

void cFileIO::DeleteFile() {
    CloseFile();
    unlink(FullFileName().c_str());
}

bool cFileIO::RenameFile(const std::string& sNewName) {
    CloseFile();
    if (FileSystemOps::MoveNoReplace(FullFileName(), FilePath() + sNewName) != 0) {
        return false;
    }
    fileName_ = sNewName;
    return true;
}

bool cFileIO::MoveFile(const std::string& sFolder) {
    CloseFile();
    const std::string folder = ExpandFolder(sFolder);
    if (FileSystemOps::MoveNoReplace(FullFileName(), WithSlash(folder) + fileName_) != 0) {
        return false;
    }
    folder_ = folder;
    return true;
}

bool cFileIO::CopyFile(const std::string& sFolder) {
    CloseFile();
    const std::string folder = WithSlash(ExpandFolder(sFolder));
    return FileSystemOps::MakeFolders(folder) == 0 &&
           FileSystemOps::CopyReplacing(FullFileName(), folder + fileName_) == 0;
}

void cFileIO::Recycle(int32_t iMode, bool bConfirm) {
    (void)bConfirm;
    CloseFile();
    if (iMode == 1) {
        FileSystemOps::MoveToTrash(FullFileName());
    } else {
        unlink(FullFileName().c_str());
    }
}

void cFileIO::FileDateTime(DateTime& dCreated, DateTime& dAccessed, DateTime& dModified) {
    struct statx info {};
    const unsigned int mask = STATX_BTIME | STATX_ATIME | STATX_MTIME;
    const int result = fd_ >= 0 ? statx(fd_, "", AT_EMPTY_PATH, mask, &info)
                                : statx(AT_FDCWD, FullFileName().c_str(), 0, mask, &info);
    if (result != 0) {
        dCreated = dAccessed = dModified = kNoFileTime;
        return;
    }
    dModified = FromStatx(info.stx_mtime);
    dAccessed = FromStatx(info.stx_atime);
    dCreated = (info.stx_mask & STATX_BTIME) != 0 ? FromStatx(info.stx_btime) : dModified;
}

void cFileIO::SetTempFileInfo(const std::string& sPrefix) {
    const char* folder = std::getenv("TMPDIR");
    std::string name = std::string(folder != nullptr && folder[0] != '\0' ? folder : "/tmp") + "/" +
                       (sPrefix.empty() ? "trn" : sPrefix) + "XXXXXX";
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        close(fd);
        tempFileName_ = name;
    }
    SetFullFileName(tempFileName_);
}

bool cFileIO::OpenTempFile(const std::string& sMode, const std::string& sFolder, const std::string& sPrefix) {
    SetTempFileInfo(sPrefix);
    cursor_ = 0;
    return OpenFile(FullFileName(), sMode, sFolder);
}

namespace {

// Reading passes on only a missing file and a refused one (number -1); the
// value is then the default.
template <typename Read>
void ReadSettings(Read read) {
    try {
        read();
    } catch (const RaisedError& error) {
        if (error.Number == ENOENT || error.Number == IniFile::kRefusedFile) {
            throw;
        }
    }
}

}  // namespace

void cFileIO::ReadINI(const std::string& sSection, const std::string& sKey, std::string& sValue,
                      const std::string& sDefault) {
    ValidateFile(FullFileName());
    sValue = std::string(TrimBlanks(sDefault));
    ReadSettings([&] {
        if (const auto value = IniFile(FullFileName()).Read(sSection, sKey)) {
            sValue = *value;
        }
    });
}

void cFileIO::ReadINISection(const std::string& sSection, IniSection& table) {
    ReadSettings([&] {
        if (auto entries = IniFile(FullFileName()).ReadSection(sSection)) {
            table = std::move(*entries);
        }
    });
}

void cFileIO::WriteIni(const std::string& sSection, const std::string& sKey, const std::string& sValue) {
    IniFile(FullFileName()).Write(sSection, sKey, sValue);
}

void cFileIO::DeleteIni(const std::string& sSection, const std::string& sKey) {
    IniFile(FullFileName()).DeleteKey(sSection, sKey);
}

void cFileIO::DeleteIniAll(const std::string& sSection) { IniFile(FullFileName()).DeleteSection(sSection); }

}  // namespace tarn
