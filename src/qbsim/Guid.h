#pragma once
#include <string>

namespace tarn {

// Random identifiers in the registry form "{eb05f701-e727-472f-8ade-6753c4f67a46}",
// for session tickets and iterator IDs.
class Guid {
public:
    static std::string New();
};

}  // namespace tarn
