/*
 * Parses every .cases file in a directory into Case records, reading the files in sorted path
 * order so the case list, and with it each test's index suffix, is the same on every run. Each
 * file is read line by line by a small state machine: "===" opens a case, "> " opens a step, plain
 * lines after it extend that step's SQL until an "error N" or "rows" line, and row lines follow
 * "rows" until a blank line. Lines before a file's first case, or before a case's first step, are
 * dropped.
 */
#include "CaseFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace standin::test {

std::vector<Case> loadCases(const std::string &dir) {
    std::vector<std::filesystem::path> files;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        if (e.path().extension() == ".cases")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<Case> out;
    for (const auto &f : files) {
        std::ifstream in(f);
        std::string line;
        int n = 0;
        // Decides where a plain line goes: Sql appends it to the step's batch, Rows adds it as an
        // expected row, None drops it.
        enum { None, Sql, Rows } mode = None;
        while (std::getline(in, line)) {
            ++n;
            // Strips a trailing carriage return so files saved with CRLF endings parse the same as
            // LF ones.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.rfind("===", 0) == 0) {
                Case c;
                c.name = line.substr(3);
                c.name.erase(0, c.name.find_first_not_of(' '));
                c.file = f.filename().string();
                out.push_back(std::move(c));
                mode = None;
                continue;
            }
            if (out.empty())
                continue;
            Case &c = out.back();
            if (line.rfind("> ", 0) == 0 || line == ">") {
                CaseStep s;
                s.sql = line.size() > 2 ? line.substr(2) : "";
                s.line = n;
                c.steps.push_back(std::move(s));
                mode = Sql;
                continue;
            }
            if (c.steps.empty())
                continue;
            CaseStep &s = c.steps.back();
            if (line.rfind("error ", 0) == 0) {
                // A value after "error " that is not a number makes std::stoi throw
                // std::invalid_argument out of loadCases.
                s.expectError = std::stoi(line.substr(6));
                mode = None;
                continue;
            }
            if (line == "rows") {
                s.expectRows = true;
                mode = Rows;
                continue;
            }
            // This check comes after "error" and "rows" but before the SQL append, so a "#" line
            // inside a batch is left out of the SQL.
            if (line.rfind("#", 0) == 0)
                continue;
            if (mode == Sql) {
                s.sql += "\n" + line;
            } else if (mode == Rows) {
                // A blank line ends the row list; later plain lines are dropped until the next
                // step.
                if (line.empty())
                    mode = None;
                else
                    s.rows.push_back(line);
            }
        }
    }
    return out;
}

} // namespace standin::test
