#pragma once
#include <QString>
#include <string>

namespace tarn {

// A file-dialog filter of the core ("Quickbooks Database (*.QBW)|*.QBW|All
// Files|*.*": description and patterns in turns, patterns split by ";") as
// Qt's name filters ("Quickbooks Database (*.QBW *.qbw);;All Files (*)").
// The folders of the operator's files are case-sensitive while the names the
// core asks for are not, so each pattern is also given in small and capital
// letters; "*.*" is every file.
class QtFileFilter {
public:
    static QString FromCore(const std::string& sFilter);
};

}  // namespace tarn
