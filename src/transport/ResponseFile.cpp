#include "transport/ResponseFile.h"

#include <unistd.h>

#include "app/XmlLayout.h"
#include "util/StringUtil.h"

namespace tarn {

bool ResponseFile::WriteAnswer(XmlLayout& layout, float result, std::string& sOutXML) const {
    if (result != 0) return WriteError(NumberText(result), sOutXML);
    return layout.WriteXML(sOutXML, fileName_);
}

bool ResponseFile::WriteError(const std::string& sCode, const std::string& sMessage) const {
    size_t slash = fileName_.rfind('/');
    std::string folder = slash == std::string::npos ? "" : fileName_.substr(0, slash + 1);
    std::string name = fileName_.substr(folder.size());
    std::string temporary = folder + "." + name + ".tmp-" + std::to_string(getpid());
    unlink(temporary.c_str());
    XmlLayout::WriteErrorFile(temporary, sCode, sMessage);
    if (std::rename(temporary.c_str(), fileName_.c_str()) == 0) return true;
    unlink(temporary.c_str());
    return false;
}

}  // namespace tarn
