#include "qbsim/RequestFields.h"

#include "qbsim/QbText.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/StatusError.h"

namespace tarn {

std::optional<std::string> RequestFields::Limited(const XmlElement& element, const std::string& path,
                                                  size_t maxLength) {
    auto value = element.TextAt(path);
    if (value && QbText::Characters(*value) > maxLength) {
        const size_t slash = path.rfind('/');
        throw StatusError(QbxmlStatus::TooLong(*value, slash == std::string::npos ? path : path.substr(slash + 1)));
    }
    return value;
}

std::optional<std::string> RequestFields::Date(const XmlElement& element, const char* field) {
    auto value = element.TextAt(field);
    if (value && !QbText::IsDate(*value))
        throw StatusError(QbxmlStatus::InvalidValue(
            3020, "There was an error when converting the date value \"" + *value + "\" in the field \"" + field + "\"."));
    return value;
}

}  // namespace tarn
