#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// One named file: its folder and name kept apart, an exclusive open with an
// access mode given as a short text, a byte cursor, text reads and writes at
// the cursor, and the settings-file (INI) operations on the same name.
//
// Paths: "\" is a separator and is written "/", folders keep their case, and
// "%AppPath%" in any mix of capitals stands for the program's folder. An open
// file is held with an exclusive flock, so a second open of it fails.
//
// Opening, reading and writing never throw: a failure is kept as the last
// error (ReadErrorHandler) and the call returns normally. The INI operations
// throw RaisedError (see IniFile).
class cFileIO {
public:
    // Seconds, so that 1 January 1601 is within range.
    using DateTime = std::chrono::sys_seconds;
    using IniSection = std::vector<std::pair<std::string, std::string>>;

    cFileIO();
    ~cFileIO();
    cFileIO(const cFileIO&) = delete;
    cFileIO& operator=(const cFileIO&) = delete;

    // Properties and small operations.
    bool InputLineCRLFOnly() const { return inputLineCRLFOnly_; }
    void SetInputLineCRLFOnly(bool crlfOnly) { inputLineCRLFOnly_ = crlfOnly; }
    // When true, files this object creates are readable by the user only
    // (0600) and folders ValidateDirectory makes are entered by the user only
    // (0700), whatever the umask allows; what exists keeps its mode.
    void SetPrivate(bool isPrivate) { private_ = isPrivate; }
    void Reset() { cursor_ = 0; }
    void SetCursorPos(int32_t position) { cursor_ = position; }
    int32_t CurrentPos() const { return cursor_; }
    bool IsEOF() const { return cursor_ >= FileSize(); }
    // The last error's text and number and true, or "", 0 and false.
    bool ReadErrorHandler(std::string& sText, int32_t& iNumber) const;
    // Low 32 bits of the open file's size; -1 when no file is open.
    int32_t FileSize() const;
    bool IsOpen() const { return fd_ >= 0; }

    std::string FullFileName() const;
    // Splits at the last "\" or "/": the folder up to and including it, the
    // name after it; a text without separator keeps the program's folder.
    void SetFullFileName(const std::string& sFullName);
    std::string FileName() const { return fileName_; }
    std::string FileNameNoExt() const;
    std::string FileExt() const;
    // Renames the file to FileNameNoExt() + "." + extension.
    void SetFileExt(const std::string& sExt);
    // The folder, always ending in "/".
    std::string FilePath() const;
    void SetFilePath(const std::string& sPath);
    // There are no short names here: the folder, ending in "/".
    std::string FilePathShort();

    // File operations. Modes (exact case): "RW", "WR" or "" read and write,
    // created when missing; "W" write only, created when missing; anything
    // else read only, fails when missing. The open never truncates; closing a
    // file opened for writing cuts it at the cursor.
    bool OpenFile(const std::string& sFileName, const std::string& sMode, const std::string& sFolder = "");
    // Closing a written file waits until the system has it on disk, unless
    // turned off for a file that only shows something (a status display).
    void SetSyncOnClose(bool bSync) { syncOnClose_ = bSync; }
    void CloseFile();
    // Reads at most iLength bytes (0 or less: to the end) at iStart (-1: the
    // cursor). A file marked FF FE is read as 16-bit units, each adding its
    // non-zero bytes; sFormat with "X" gives each such byte as two hex digits.
    void ReadData(std::string& sText, int32_t iStart = -1, int32_t iLength = 0, const std::string& sFormat = "");
    std::string ReadAllData();
    // One line at the cursor, ended by CR LF, or (unless InputLineCRLFOnly) a
    // lone CR or LF.
    void InputLine(std::string& sText);
    // Writes at iStart (-1: the cursor). sFormat "A": every byte 254 becomes
    // CR LF, also in sText; "X": sText is hex digit pairs, one byte each (an odd
    // last digit is one byte of its own).
    void WriteData(std::string& sText, int32_t iStart = -1, const std::string& sFormat = "");
    void WriteData(const std::string& sText, int32_t iStart = -1, const std::string& sFormat = "");
    // The text and CR LF at the cursor.
    void PrintLine(const std::string& sText);
    // Creates the file empty when it does not exist; errors are ignored.
    void ValidateFile(const std::string& sFullFileName);
    // Creates the folder (FilePath() when empty) and every folder above it.
    void ValidateDirectory(const std::string& sFolder = "");
    void DeleteFile();
    bool RenameFile(const std::string& sNewName);
    // Moves the file into the folder under the same name; fails if the target exists.
    bool MoveFile(const std::string& sFolder);
    // Copies the file into the folder (created as needed), replacing a file of
    // the same name; the object keeps naming the original.
    bool CopyFile(const std::string& sFolder);
    // Mode 1 moves the file to the user's trash, any other mode deletes it.
    // Nothing is asked here, whatever bConfirm says.
    void Recycle(int32_t iMode, bool bConfirm);
    // Birth (where the file system keeps it, else modification), access and
    // modification time, to the second; 1 January 1601 when the file is missing.
    void FileDateTime(DateTime& dCreated, DateTime& dAccessed, DateTime& dModified);
    // Makes a new empty file in $TMPDIR (else /tmp) whose name starts with the
    // prefix ("trn" when empty), and names it in this object.
    void SetTempFileInfo(const std::string& sPrefix = "");
    bool OpenTempFile(const std::string& sMode, const std::string& sFolder = "", const std::string& sPrefix = "");

    // Settings-file operations on FullFileName(). ReadINI creates a missing
    // file empty and returns the whole value, or sDefault when the section or
    // key is missing.
    void ReadINI(const std::string& sSection, const std::string& sKey, std::string& sValue,
                 const std::string& sDefault = "");
    // Every entry of the section; the table is left as it was for a missing or empty section.
    void ReadINISection(const std::string& sSection, IniSection& table);
    void WriteIni(const std::string& sSection, const std::string& sKey, const std::string& sValue);
    void DeleteIni(const std::string& sSection, const std::string& sKey);
    void DeleteIniAll(const std::string& sSection);

private:
    void ClearError();
    void SetError(int32_t number, const std::string& text);
    // Resolves iStart to the cursor: -1 keeps it, negatives become 0, and 0
    // of a marked file is just past the mark.
    void PlaceCursor(int32_t iStart);
    // Writes the bytes at iStart; a failure is recorded under errorPrefix.
    void WriteAt(const std::string& bytes, int32_t iStart, const char* errorPrefix);

    bool marked_ = false;
    bool private_ = false;
    std::string errorText_;
    int32_t errorNumber_ = 0;
    int fd_ = -1;
    bool cutOnClose_ = false;
    bool flushOnClose_ = false;
    bool syncOnClose_ = true;
    bool readAccess_ = false;
    int32_t cursor_ = 0;
    std::string tempFileName_;
    std::string fileName_;
    std::string folder_;
    bool inputLineCRLFOnly_ = false;
};

}  // namespace tarn
