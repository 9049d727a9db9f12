#pragma once
#include <stdexcept>

#include "qbo/QboStatus.h"

namespace tarn {

// A request that ends with a status other than OK before or instead of its
// QuickBooks Online call (an unknown reference, a missing element).
class QboStatusError : public std::runtime_error {
public:
    explicit QboStatusError(QboStatus status) : std::runtime_error(status.Message), Status(std::move(status)) {}
    QboStatus Status;
};

}  // namespace tarn
