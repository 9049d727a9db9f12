#pragma once
#include <cstdint>
#include <string>

#include "platform/UserSettingsStore.h"
#include "qblink/QuickbooksProduct.h"

namespace tarn {

// The QuickBooks product facts that the last successful host query found,
// kept in the per-user store under [Quickbooks] so that they outlive the run.
// Values never stored read as 0.
class ProductFacts {
public:
    explicit ProductFacts(UserSettingsStore& store) : store_(store) {}

    void Store(const QuickbooksProduct& product);

    int16_t QuickbooksProductCode() const { return Read("ProductCode"); }
    int16_t QuickbooksProductYear() const { return Read("ProductYear"); }
    int16_t QuickbooksMajor() const { return Read("MajorVersion"); }
    int16_t QuickbooksMinor() const { return Read("MinorVersion"); }
    // The description of the stored type code and year, such as "Pro 2008".
    std::string QuickbookProductInfo() const;

    static constexpr const char* Section = "Quickbooks";

private:
    int16_t Read(const char* sKey) const;

    UserSettingsStore& store_;
};

}  // namespace tarn
