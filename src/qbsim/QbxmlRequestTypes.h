#pragma once
#include <string>

namespace tarn {

// What QuickBooks' own qbXML schema holds beyond the stand-in's grammar: the
// request types of the US schema (those the stand-in does not carry are
// answered for themselves, not refused with the whole message set), and the
// request elements that a qbXML version introduced (refused in a message set
// of an earlier version, as that version's schema refuses them).
class QbxmlRequestTypes {
public:
    // Whether `rqName` ("EstimateAddRq") is a request of QuickBooks' schema.
    static bool InQuickbooksSchema(const std::string& rqName);
    // The first qbXML version ("12.0") whose schema has the request element
    // `name`; "" when every version the stand-in knows has it.
    static std::string IntroducedIn(const std::string& name);
    // Whether version text `a` ("2.1") is below `b` ("13.0").
    static bool VersionBelow(const std::string& a, const std::string& b);
};

}  // namespace tarn
