// The reader of qbXML message-set attributes on any request or answer text:
// never a crash or a hang; a request with a QBXMLMsgsRq marked with a
// gateway ID reads back with that ID and with what it held unchanged, and
// the mark taken off an answer leaves an answer of another ID as it was.
#include "FuzzSupport.h"
#include "webconnector/QbxmlMessageSet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tarn;
    const std::string input = fuzz::Input(data, size);
    const QbxmlMessageSet::Facts facts = QbxmlMessageSet::Inspect(input);
    if (facts.Found) {
        const std::string marked = QbxmlMessageSet::WithNewId(input, "tarnfuzz");
        const QbxmlMessageSet::Facts again = QbxmlMessageSet::Inspect(marked);
        if (!again.Found || again.NewId != "tarnfuzz") fuzz::Finding("a marked request does not read back its ID", input);
        if (again.ChangesData != facts.ChangesData || again.Iterates != facts.Iterates || again.OldId != facts.OldId)
            fuzz::Finding("marking a request changed what it holds", input);
    }
    QbxmlMessageSet::ReadStatusCheck(input);
    if (QbxmlMessageSet::WithoutNewId(input, "tarn-not-there") != input &&
        input.find("newMessageSetID=\"tarn-not-there\"") == std::string::npos)
        fuzz::Finding("an answer of another ID was changed", input);
    return 0;
}
