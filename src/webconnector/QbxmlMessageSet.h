#pragma once
#include <string>
#include <string_view>

#include "qblink/MessageSetOutcome.h"

namespace tarn {

// The message-set attributes of a qbXML request (newMessageSetID and
// oldMessageSetID on QBXMLMsgsRq), which QuickBooks' error recovery works
// by: a set sent with newMessageSetID keeps its answer in QuickBooks, and a
// later set with oldMessageSetID (a status check) gets that answer back, or
// messageSetStatusCode 600 when QuickBooks has no set of that ID.
//
// The texts are read without a parser, so that a request of many megabytes
// costs one pass: start tags and their attributes only.
class QbxmlMessageSet {
public:
    struct Facts {
        bool Found = false;        // the request has a QBXMLMsgsRq
        std::string NewId;         // its newMessageSetID, "" none
        std::string OldId;         // its oldMessageSetID, "" none
        bool ChangesData = false;  // it holds an Add, Mod, Del, Void or Merge request
        bool Iterates = false;     // it continues or stops an iterator, so it cannot be sent again
        std::string Version;       // of its <?qbxml version="..."?>, "" none
    };

    static Facts Inspect(std::string_view request);
    // `request` with newMessageSetID="id" on its QBXMLMsgsRq (which it has).
    static std::string WithNewId(std::string_view request, const std::string& id);
    // An answer to a set the gateway marked with `id`, as it would be
    // without the mark: newMessageSetID="id" and the messageSetStatusCode="0"
    // that comes with it taken off its QBXMLMsgsRs.
    static std::string WithoutNewId(std::string_view answer, const std::string& id);
    // A fresh ID: 20 characters of letters and digits (qbXML allows 23).
    static std::string NewId();
    // The status check of set `id`: an empty message set with oldMessageSetID.
    static std::string StatusCheck(const std::string& version, const std::string& id);
    // What QuickBooks' answer to a status check says: its kept answer (the
    // answer holds messages), not done (600), done without the answer
    // (9001: the set is known but its kept answer failed its check), or
    // unknown (anything else).
    static MessageSetOutcome ReadStatusCheck(std::string_view answer);
};

}  // namespace tarn
