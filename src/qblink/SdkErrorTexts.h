#pragma once
#include <array>
#include <cstdint>

namespace tarn {

// The QuickBooks request processor's own texts for its error numbers
// 0x80040400 to 0x8004042F: what the gateway shows for a QuickBooks failure,
// and what the built-in stand-in raises with each number.
inline constexpr uint32_t FirstSdkErrorNumber = 0x80040400;

// Indexed by error number minus FirstSdkErrorNumber.
inline constexpr std::array<const char*, 48> SdkErrorTexts = {
    "QuickBooks found an error when parsing the provided XML text stream.",  // 0x80040400
    "Could not access QuickBooks (Failure in attempt to connection).",  // 0x80040401
    "Unexpected error. Check the qbsdklog.txt file for possible additional information.",  // 0x80040402
    "Could not open the specified QuickBooks company data file.",  // 0x80040403
    "The version of QuickBooks currently running does not support qbXML.",  // 0x80040404
    "qbXML components have not been installed.",  // 0x80040405
    "Could not determine the version of the QuickBooks company data file, or the data file has been modified and requires a newer version of QuickBooks.",  // 0x80040406
    "The installation of QuickBooks appears to be incomplete. Please reinstall QuickBooks.",  // 0x80040407
    "Could not start QuickBooks.",  // 0x80040408
    "The current version of QuickBooks cannot work with the specified company data file.",  // 0x80040409
    "QuickBooks company data file is already open and it is different from the one requested.",  // 0x8004040A
    "Could not get the name of the current QuickBooks company data file.",  // 0x8004040B
    "BeginSession method has not been called or it did not succeed.",  // 0x8004040C
    "The ticket parameter is invalid.",  // 0x8004040D
    "There is not enough memory to complete the request.",  // 0x8004040E
    "The OpenConnection method has not been called.",  // 0x8004040F
    "The QuickBooks company data file is currently open in a mode other than the one specified by your application.",  // 0x80040410
    "Before calling the BeginSession method, you must call the EndSession method to terminate the current session.",  // 0x80040411
    "You cannot make multiple successive calls to the OpenConnection method. Call CloseConnection before calling OpenConnection again.",  // 0x80040412
    "QuickBooks does not support the rollbackOnError value of the onError attribute.",  // 0x80040413
    "A modal dialog box is showing in the QuickBooks user interface. Your application cannot access QuickBooks until the user dismisses the dialog box.",  // 0x80040414
    "A call to the OpenConnection method must include the name of your application.",  // 0x80040415
    "If QuickBooks is not running, a call to the BeginSession method must include the name of the QuickBooks company data file.",  // 0x80040416
    "If the QuickBooks company data file is not open, a call to the BeginSession method must include the name of the data file.",  // 0x80040417
    "This application has not accessed this QuickBooks company data file before. Only the QuickBooks administrator can grant an application permission to access a QuickBooks company data file for the first time.",  // 0x80040418
    "This application's certificate is invalid. An application must have a valid certificate to access QuickBooks company data files.",  // 0x80040419
    "This application does not have permission to access this QuickBooks company data file. The QuickBooks administrator can grant access permission through the Integrated Application preferences.",  // 0x8004041A
    "Unable to lock the necessary information to allow this application to access this company data file. Try again later.",  // 0x8004041B
    "An internal QuickBooks error occurred while trying to access the QuickBooks company data file.",  // 0x8004041C
    "This application is not allowed to log into this QuickBooks company data file automatically. The QuickBooks administrator can grant permission for automatic login through the Integrated Application preferences.",  // 0x8004041D
    "This application's certificate is expired. If you want to allow the application to log into QuickBooks automatically, log into QuickBooks and try again. Then click Allow Always when you are notified that the certificate has expired.",  // 0x8004041E
    "QuickBooks Basic cannot accept XML requests. Another product in the QuickBooks line, such as QuickBooks Pro or Premier, 2002 or later, is required.",  // 0x8004041F
    "The QuickBooks user has denied access.",  // 0x80040420
    "The returned text is passed via the qbXML COM Request Processor directly from QuickBooks to your application and is not issued by the qbXML COM Request Processor itself. You may find it useful to copy the text verbatim to your message window.",  // 0x80040421
    "This application requires Single User file access mode and there is already another application sharing data with this QuickBooks company data file.",  // 0x80040422
    "The version of qbXML that was requested is not supported or is unknown.",  // 0x80040423
    "QuickBooks did not finish its initialization. Please try again later.",  // 0x80040424
    "Invalid parameter.",  // 0x80040425
    "Scripts are not allowed to call QBXMLRP.",  // 0x80040426
    "The QuickBooks application needs to be registered.",  // 0x80040427
    "The version of QBXML that was requested is not supported by this version of the QBXMLRP library.",  // 0x80040428
    "The message set requested cannot be processed through the API that was called.",  // 0x80040429
    "This call may not be made from a remote system.",  // 0x8004042A
    "Unsupported interface.",  // 0x8004042B
    "Certificate has been revoked.",  // 0x8004042C
    "QuickBooks did not finish opening the data file while launching its UI, and we decided to give up. Perhaps the user did not complete the QuickBooks login process.",  // 0x8004042D
    "This call cannot be made after calling 'BeginSession' and before calling 'EndSession'.",  // 0x8004042E
    "The requested connection type could not be found.",  // 0x8004042F
};

}  // namespace tarn
