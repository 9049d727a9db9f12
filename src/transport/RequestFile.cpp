#include "transport/RequestFile.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "util/RaisedError.h"

namespace tarn {

void RequestFile::ReadTextFile(const std::string& sFileName, std::string& sText) {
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
    // A last line ended by LF keeps it as its line end, so an item written
    // with LF line ends reads as the same bytes it would be over the socket.
    if (start < content.size()) {
        sText.append(content, start, std::string::npos);
        if (content.back() != '\n') sText += "\r\n";
    }
}

}  // namespace tarn
