#pragma once
#include <QString>
#include <string>

namespace tarn {

// The core's texts are 8-bit Windows-1252 bytes; Qt's are Unicode.
class QtText {
public:
    static QString FromCore(const std::string& sBytes);
    static std::string ToCore(const QString& text);
};

}  // namespace tarn
