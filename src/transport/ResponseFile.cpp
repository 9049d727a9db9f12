#include "transport/ResponseFile.h"

#include "platform/XmlLayout.h"
#include "util/ReplacingFile.h"
#include "util/StringUtil.h"

namespace tarn {

bool ResponseFile::WriteAnswer(XmlLayout& layout, float result, std::string& sOutXML) const {
    if (result != 0) return WriteError(NumberText(result), sOutXML);
    return layout.WriteXML(sOutXML, fileName_);
}

bool ResponseFile::WriteError(const std::string& sCode, const std::string& sMessage) const {
    ReplacingFile file(fileName_);
    if (!file.IsOpen()) return false;
    file.Write("ERROR " + sCode);
    file.Write(sMessage);
    return file.Commit();
}

}  // namespace tarn
