// docs/scenarios.md lists every verb and check of the tables, and nothing the tables lack.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "app/scenario.hpp"

namespace {

// First words of the code spans in the first column of the document's table rows, by section.
std::set<std::string> documented(const std::string& doc, const std::string& section_start, const std::string& section_end) {
    std::set<std::string> out;
    // A missing start heading gives an empty set, so each table entry looked up in that section is
    // then reported as undocumented. The end heading is sought only after the start, and without
    // one the section runs to the end of the document.
    size_t from = doc.find(section_start);
    size_t to = doc.find(section_end, from == std::string::npos ? 0 : from + 1);
    if (from == std::string::npos) return out;
    std::istringstream in(doc.substr(from, to == std::string::npos ? std::string::npos : to - from));
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("| `", 0) != 0) continue;
        // The cell is the text between the first two pipes, so spans in later columns are not read
        // as names.
        std::string cell = line.substr(1, line.find('|', 1) - 1);
        // Each step looks for the closing backtick of the current span and then for the next
        // opening one. A cell holding `hold key K` and `hold axis A` gives "hold" twice, which the
        // set keeps once.
        for (size_t at = cell.find('`'); at != std::string::npos; at = cell.find('`', cell.find('`', at + 1) + 1)) {
            size_t end = cell.find('`', at + 1);
            if (end == std::string::npos) break;
            std::string span = cell.substr(at + 1, end - at - 1);
            out.insert(span.substr(0, span.find(' ')));
        }
    }
    return out;
}

TEST(ScenarioDoc, ListsEveryVerbAndCheckOfTheTables) {
    std::ifstream f(std::string(MEDIBOT_SOURCE_DIR) + "/docs/scenarios.md");
    ASSERT_TRUE(f) << "docs/scenarios.md";
    std::stringstream ss;
    ss << f.rdbuf();
    std::string doc = ss.str();

    std::set<std::string> verbs = documented(doc, "## Driving the game", "## Checks");
    std::set<std::string> checks = documented(doc, "## Checks", "## Adding verbs");
    std::set<std::string> table_verbs, table_checks;
    for (auto& v : app::scenario_verbs()) table_verbs.insert(v.name);
    for (auto& c : app::scenario_checks()) table_checks.insert(c.name);
    // The comparison runs both ways: a missing row and a stale row each fail, with the name in the
    // message.
    for (auto& v : table_verbs) EXPECT_TRUE(verbs.count(v)) << "verb \"" << v << "\" is not in docs/scenarios.md";
    for (auto& v : verbs) EXPECT_TRUE(table_verbs.count(v)) << "docs/scenarios.md lists a verb \"" << v << "\" the runner lacks";
    for (auto& c : table_checks) EXPECT_TRUE(checks.count(c)) << "check \"" << c << "\" is not in docs/scenarios.md";
    for (auto& c : checks) EXPECT_TRUE(table_checks.count(c)) << "docs/scenarios.md lists a check \"" << c << "\" the runner lacks";
    // Without this floor, an empty verb table beside an empty section would pass both verb loops.
    EXPECT_GE(table_verbs.size(), 17u);
}

}  // namespace
