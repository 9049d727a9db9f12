#include "platform/ProgramVersion.h"

#include "TarnVersion.h"

namespace tarn {

int ProgramVersion::Major() { return TARN_VERSION_MAJOR; }
int ProgramVersion::Minor() { return TARN_VERSION_MINOR; }
int ProgramVersion::Revision() { return TARN_VERSION_PATCH; }

std::string ProgramVersion::Text() {
    return std::to_string(Major()) + "." + std::to_string(Minor()) + "." + std::to_string(Revision());
}

}  // namespace tarn
