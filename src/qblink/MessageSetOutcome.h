#pragma once
#include <string>

namespace tarn {

// What became of a qbXML message set whose answer was lost on the way, as
// QuickBooks tells it when asked by its message-set ID (oldMessageSetID).
struct MessageSetOutcome {
    enum class Known {
        Done,     // QuickBooks ran it; Answer is its kept answer when QuickBooks gave it
        NotDone,  // QuickBooks has no record of running it: it may be sent once more
        Unknown,  // QuickBooks could not be asked, or its answer does not tell
    };
    Known State = Known::Unknown;
    std::string Answer;
};

}  // namespace tarn
