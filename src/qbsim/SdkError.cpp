#include "qbsim/SdkError.h"

#include <array>
#include <cstdio>

namespace tarn {

namespace {

constexpr uint32_t kFirst = 0x80040400;

// The SDK's texts for 0x80040400 to 0x8004042F, in order.
constexpr std::array<const char*, 48> kTexts = {
    "QuickBooks found an error when parsing the provided XML text stream.",
    "Could not access QuickBooks (Failure in attempt to connection).",
    "Unexpected error. Check the qbsdklog.txt file for possible additional information.",
    "Could not open the specified QuickBooks company data file.",
    "The version of QuickBooks currently running does not support qbXML.",
    "qbXML components have not been installed.",
    "Could not determine the version of the QuickBooks company data file, or the data file has been "
    "modified and requires a newer version of QuickBooks.",
    "The installation of QuickBooks appears to be incomplete. Please reinstall QuickBooks.",
    "Could not start QuickBooks.",
    "The current version of QuickBooks cannot work with the specified company data file.",
    "QuickBooks company data file is already open and it is different from the one requested.",
    "Could not get the name of the current QuickBooks company data file.",
    "BeginSession method has not been called or it did not succeed.",
    "The ticket parameter is invalid.",
    "There is not enough memory to complete the request.",
    "The OpenConnection method has not been called.",
    "The QuickBooks company data file is currently open in a mode other than the one specified by your "
    "application.",
    "Before calling the BeginSession method, you must call the EndSession method to terminate the current "
    "session.",
    "You cannot make multiple successive calls to the OpenConnection method. Call CloseConnection before "
    "calling OpenConnection again.",
    "QuickBooks does not support the rollbackOnError value of the onError attribute.",
    "A modal dialog box is showing in the QuickBooks user interface. Your application cannot access "
    "QuickBooks until the user dismisses the dialog box.",
    "A call to the OpenConnection method must include the name of your application.",
    "If QuickBooks is not running, a call to the BeginSession method must include the name of the "
    "QuickBooks company data file.",
    "If the QuickBooks company data file is not open, a call to the BeginSession method must include the "
    "name of the data file.",
    "This application has not accessed this QuickBooks company data file before. Only the QuickBooks "
    "administrator can grant an application permission to access a QuickBooks company data file for the "
    "first time.",
    "This application's certificate is invalid. An application must have a valid certificate to access "
    "QuickBooks company data files.",
    "This application does not have permission to access this QuickBooks company data file. The QuickBooks "
    "administrator can grant access permission through the Integrated Application preferences.",
    "Unable to lock the necessary information to allow this application to access this company data file. "
    "Try again later.",
    "An internal QuickBooks error occurred while trying to access the QuickBooks company data file.",
    "This application is not allowed to log into this QuickBooks company data file automatically. The "
    "QuickBooks administrator can grant permission for automatic login through the Integrated Application "
    "preferences.",
    "This application's certificate is expired. If you want to allow the application to log into "
    "QuickBooks automatically, log into QuickBooks and try again. Then click Allow Always when you are "
    "notified that the certificate has expired.",
    "QuickBooks Basic cannot accept XML requests. Another product in the QuickBooks line, such as "
    "QuickBooks Pro or Premier, 2002 or later, is required.",
    "The QuickBooks user has denied access.",
    "The returned text is passed via the qbXML COM Request Processor directly from QuickBooks to your "
    "application and is not issued by the qbXML COM Request Processor itself. You may find it useful to "
    "copy the text verbatim to your message window.",
    "This application requires Single User file access mode and there is already another application "
    "sharing data with this QuickBooks company data file.",
    "The version of qbXML that was requested is not supported or is unknown.",
    "QuickBooks did not finish its initialization. Please try again later.",
    "Invalid parameter.",
    "Scripts are not allowed to call QBXMLRP.",
    "The QuickBooks application needs to be registered.",
    "The version of QBXML that was requested is not supported by this version of the QBXMLRP library.",
    "The message set requested cannot be processed through the API that was called.",
    "This call may not be made from a remote system.",
    "Unsupported interface.",
    "Certificate has been revoked.",
    "QuickBooks did not finish opening the data file while launching its UI, and we decided to give up. "
    "Perhaps the user did not complete the QuickBooks login process.",
    "This call cannot be made after calling 'BeginSession' and before calling 'EndSession'.",
    "The requested connection type could not be found.",
};

}  // namespace

std::string SdkError::Text(uint32_t number) {
    const uint32_t index = number - kFirst;
    if (index < kTexts.size()) return kTexts[index];
    char text[48];
    std::snprintf(text, sizeof text, "Error 0x%08X.", static_cast<unsigned>(number));
    return text;
}

ProcessorError SdkError::Make(uint32_t number) {
    return ProcessorError(number, Source, Text(number));
}

}  // namespace tarn
