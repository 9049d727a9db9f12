#pragma once
#include <stdexcept>

#include "qbsim/QbxmlStatus.h"

namespace tarn {

// Thrown by a message handler that fails with a qbXML status: the message
// is answered with that status and its changes are undone.
class StatusError : public std::runtime_error {
public:
    explicit StatusError(QbxmlStatus status) : std::runtime_error(status.Message), Status(std::move(status)) {}

    QbxmlStatus Status;
};

}  // namespace tarn
