#include "qblink/BuiltInQbxmlSchema.h"

// Generated at configure time from the stand-in's schema file.
#include "QbxmlMessagesXsd.h"

namespace tarn {

std::string_view BuiltInQbxmlSchema::Text() { return kQbxmlMessagesXsd; }

}  // namespace tarn
