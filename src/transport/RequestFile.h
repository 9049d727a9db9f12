#pragma once
#include <string>

namespace tarn {

// A request file of the folder transport, read as text.
class RequestFile {
public:
    // The file's lines, each ended by CR LF (also the last one). A line ends
    // at CR or CR LF, which become CR LF, or at LF, which stays as it is; a
    // last line without a line end gets CR LF. Throws RaisedError (the errno
    // and the path) when the file cannot be read.
    static void ReadTextFile(const std::string& sFileName, std::string& sText);
};

}  // namespace tarn
