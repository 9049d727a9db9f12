#pragma once
#include <string>

#include "qblink/ProductFacts.h"

namespace tarn {

// The block the text window's Copy report appends for a support request: the
// gateway's version and the stored QuickBooks product facts, nine lines each
// ended by CR LF.
class SupportReport {
public:
    static std::string GatewayAndProductLines(const ProductFacts& facts);
};

}  // namespace tarn
