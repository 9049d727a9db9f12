#include "desktop/QtText.h"

#include "util/Windows1252.h"

namespace tarn {

QString QtText::FromCore(const std::string& sBytes) { return QString::fromStdString(Windows1252::ToUtf8(sBytes)); }

std::string QtText::ToCore(const QString& text) { return Windows1252::FromUtf8(text.toStdString()); }

}  // namespace tarn
