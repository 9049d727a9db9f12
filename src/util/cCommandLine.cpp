#include "util/cCommandLine.h"

#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr char kAttributeMark = static_cast<char>(254);

// The next token of `rest`, which loses it and its ending quote or space.
std::string TakeToken(std::string& rest) {
    std::string token;
    if (rest.front() == '"') {
        const size_t close = rest.find('"', 1);
        token = rest.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        rest = close == std::string::npos ? std::string() : rest.substr(close + 1);
    } else {
        const size_t space = rest.find(' ');
        token = rest.substr(0, space);
        rest = space == std::string::npos ? std::string() : rest.substr(space + 1);
    }
    return token;
}

}  // namespace

void cCommandLine::AddSwitch(const std::string& sName, bool bTakesValues) {
    if (FindSwitch(sName) == nullptr) {
        switches_.push_back({ToLower(sName), bTakesValues});
    }
}

const cCommandLine::Switch* cCommandLine::FindSwitch(const std::string& sName) const {
    for (const Switch& known : switches_) {
        if (EqualsNoCase(known.name, sName)) {
            return &known;
        }
    }
    return nullptr;
}

void cCommandLine::SetCommandLine(const std::string& sCommandLine) {
    std::vector<std::string> tokens;
    std::string rest = sCommandLine;
    while (!rest.empty()) {
        tokens.push_back(TakeToken(rest));
    }
    commandLine_ = sCommandLine;
    ParseTokens(tokens);
}

void cCommandLine::SetArguments(const std::vector<std::string>& arguments) {
    std::string line;
    for (const std::string& argument : arguments) {
        if (!line.empty()) {
            line += ' ';
        }
        line += argument.find(' ') != std::string::npos ? "\"" + argument + "\"" : argument;
    }
    // The program's arguments are tokens already: splitting the joined line
    // again would break an argument that holds double quotes (a qbXML text
    // given to -input).
    commandLine_ = line;
    ParseTokens(arguments);
}

void cCommandLine::ParseTokens(const std::vector<std::string>& tokens) {
    entries_.assign(1, Entry{});
    unknown_.clear();
    size_t current = 0;
    for (const std::string& token : tokens) {
        if (token.empty()) {
            continue;
        }
        const Switch* known = token.size() > 1 ? FindSwitch(token.substr(1)) : nullptr;
        // "/" also begins every absolute path: it marks a switch only for a
        // registered name, so "-ini /etc/trn.ini" keeps its value.
        if (token.front() == '-' || (token.front() == '/' && known != nullptr)) {
            const std::string name = token.substr(1);
            if (known == nullptr) {
                entries_[0].values.push_back("-" + name);
                unknown_.push_back(token);
            } else {
                entries_.push_back({ToLower(name), {}});
                current = known->takesValues ? entries_.size() - 1 : 0;
            }
        } else if (entries_[current].values.size() < kMaxValues) {
            entries_[current].values.push_back(token);
        }
    }
}

const cCommandLine::Entry* cCommandLine::FindEntry(const std::string& sName) const {
    const std::string name = ToLower(sName);
    for (size_t i = 1; i < entries_.size(); ++i) {
        if (entries_[i].name == name) {
            return &entries_[i];
        }
    }
    return nullptr;
}

std::string cCommandLine::JoinValues(const Entry& entry) {
    std::string joined;
    for (size_t i = 0; i < entry.values.size(); ++i) {
        if (i > 0) {
            joined += kAttributeMark;
        }
        joined += entry.values[i];
    }
    return joined;
}

bool cCommandLine::HasSwitch(const std::string& sName) const { return FindEntry(sName) != nullptr; }

std::string cCommandLine::SwitchValue(const std::string& sName) const {
    const Entry* entry = FindEntry(sName);
    return entry == nullptr ? std::string() : JoinValues(*entry);
}

std::string cCommandLine::MainArg() const { return JoinValues(entries_[0]); }

}  // namespace tarn
