#pragma once

namespace tarn {

// The requests a second start sends the running instance and the fields of
// the answer. A request holds the kind (Show or Menu) and, for a menu
// command, the item's control name, the operator's preset answers and the
// working folder a relative file name in them is taken from; the
// answer holds what the command showed, split as the second start prints it,
// and the status it ends with.
struct OperatorProtocol {
    static constexpr char Kind = 'K';
    static constexpr char Name = 'N';
    static constexpr char Answer = 'A';
    static constexpr char Input = 'I';
    static constexpr char Folder = 'D';    // the second start's working folder
    static constexpr char Messages = 'E';  // message boxes: standard error
    static constexpr char Texts = 'O';     // text windows: standard output
    static constexpr char Status = 'X';
    static constexpr char Pid = 'P';           // the running instance's process id (answer to Show)
    static constexpr char SettingsFile = 'S';  // and its settings file

    static constexpr const char* Show = "show";
    static constexpr const char* Menu = "menu";
    static constexpr const char* Report = "status";  // -status: the answer's Texts hold the report

    // Exit statuses of a second start.
    static constexpr int Done = 0;
    static constexpr int NoInstance = 1;
    static constexpr int Usage = 2;
    static constexpr int UnknownCommand = 3;
    static constexpr int Refused = 4;
    static constexpr int CommandFailed = 5;
};

}  // namespace tarn
