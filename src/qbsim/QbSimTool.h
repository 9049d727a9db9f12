#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace tarn {

// The tarn-qbsim command line over the stand-in: create a company file
// (empty or with sample data), send one qbXML request to a company file and
// print the answer, list what a company file holds.
class QbSimTool {
public:
    // Returns the exit status: 0 done, 1 failed, 2 wrong use.
    static int Run(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

private:
    static int Create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static int Request(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);
    static int List(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace tarn
