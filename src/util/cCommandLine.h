#pragma once
#include <string>
#include <vector>

namespace tarn {

// Splits a command line into main arguments and registered switches. Switch
// tokens begin with "-", or with "/" before a registered name (otherwise "/"
// begins a path and the token is plain); the plain tokens after a switch that takes
// values are its values (at most 50) until the next switch token. Unknown
// switches are main arguments, written with "-", and are listed apart as well,
// so a program can refuse them. Names match without case.
class cCommandLine {
public:
    static constexpr size_t kMaxValues = 50;

    // Registers a switch; the first registration of a name counts. Must come
    // before SetCommandLine.
    void AddSwitch(const std::string& sName, bool bTakesValues);
    // Stores the text and parses it at once.
    void SetCommandLine(const std::string& sCommandLine);
    // Takes the program's arguments as the tokens of a command line; the
    // stored text joins them, quoting those with spaces.
    void SetArguments(const std::vector<std::string>& arguments);
    const std::string& CommandLine() const { return commandLine_; }

    bool HasSwitch(const std::string& sName) const;
    // The values of the first occurrence, joined by byte 254; "" when absent.
    std::string SwitchValue(const std::string& sName) const;
    // The main arguments joined by byte 254.
    std::string MainArg() const;
    // The switch tokens of no registered name, as written, in order.
    const std::vector<std::string>& UnknownSwitches() const { return unknown_; }

private:
    struct Entry {
        std::string name;
        std::vector<std::string> values;
    };
    struct Switch {
        std::string name;
        bool takesValues;
    };

    void ParseTokens(const std::vector<std::string>& tokens);
    const Switch* FindSwitch(const std::string& sName) const;
    const Entry* FindEntry(const std::string& sName) const;
    static std::string JoinValues(const Entry& entry);

    std::vector<Switch> switches_;
    std::string commandLine_;
    std::vector<Entry> entries_{Entry{}};
    std::vector<std::string> unknown_;
};

}  // namespace tarn
