#pragma once
#include <cstdint>
#include <string>

#include "qblink/RequestProcessor.h"
#include "qbsim/StorageError.h"

namespace tarn {

// The error numbers of the QuickBooks request processor that the stand-in
// raises, and the SDK's own text for every number of its range.
class SdkError {
public:
    static constexpr uint32_t ParseError = 0x80040400;
    static constexpr uint32_t Unexpected = 0x80040402;
    static constexpr uint32_t CannotOpenFile = 0x80040403;
    static constexpr uint32_t FileVersionUnknown = 0x80040406;
    static constexpr uint32_t OtherFileOpen = 0x8004040A;
    static constexpr uint32_t NoSession = 0x8004040C;
    static constexpr uint32_t BadTicket = 0x8004040D;
    static constexpr uint32_t NotConnected = 0x8004040F;
    static constexpr uint32_t SessionAlreadyBegun = 0x80040411;
    static constexpr uint32_t AlreadyConnected = 0x80040412;
    static constexpr uint32_t RollbackUnsupported = 0x80040413;
    static constexpr uint32_t NoAppName = 0x80040415;
    static constexpr uint32_t NoFileName = 0x80040416;
    static constexpr uint32_t CannotLockFile = 0x8004041B;
    static constexpr uint32_t VersionUnsupported = 0x80040423;

    // What the stand-in names as the source of its errors.
    static constexpr const char* Source = "Tarn.QBSim";

    // The SDK's text for `number`; numbers outside its range get a generic text.
    static std::string Text(uint32_t number);
    // The error to throw for `number`: its number, our source and the SDK's text.
    static ProcessorError Make(uint32_t number);
    // The error for a company file that failed in the middle of a request:
    // held by another program (0x8004041B), else unexpected (0x80040402)
    // with the database's own account of what went wrong.
    static ProcessorError FromStorage(const StorageError& error);
};

}  // namespace tarn
