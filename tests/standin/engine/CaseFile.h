// T-SQL case files: steps of "batch -> expected rows or error number", shared by the runner that
// drives a Session directly and the one that goes through a real client.
#pragma once

#include <string>
#include <vector>

namespace standin::test {

struct CaseStep {
    std::string sql;
    int expectError = 0;           // first error number expected; 0: none
    bool expectRows = false;       // compare the last result set
    std::vector<std::string> rows; // values joined by '|', NULL as "NULL"
    int line = 0;
};

struct Case {
    std::string name;
    std::string file;
    std::vector<CaseStep> steps;
};

// Reads every *.cases file in dir. Format:
//   === case name
//   > sql (continued on following lines)
//   error 2627        (optional)
//   rows              (optional; one line per row follows, values joined by '|')
std::vector<Case> loadCases(const std::string &dir);

} // namespace standin::test
