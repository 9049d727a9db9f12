#pragma once
#include <libxml/tree.h>

#include <string>

namespace tarn {

// The schema of the messages the stand-in answers (QbxmlMessages.xsd,
// built into the program), compiled once.
class QbxmlSchema {
public:
    // Whether `document` follows the schema; the first complaint in `reason`.
    static bool Validate(xmlDocPtr document, std::string& reason);
};

}  // namespace tarn
