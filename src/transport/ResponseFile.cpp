#include "transport/ResponseFile.h"

#include "app/XmlLayout.h"
#include "util/StringUtil.h"

namespace tarn {

bool ResponseFile::WriteAnswer(XmlLayout& layout, float result, std::string& sOutXML) const {
    if (result != 0) return WriteError(NumberText(result), sOutXML);
    return layout.WriteXML(sOutXML, fileName_);
}

bool ResponseFile::WriteError(const std::string& sCode, const std::string& sMessage) const {
    return XmlLayout::WriteErrorFile(fileName_, sCode, sMessage);
}

}  // namespace tarn
