// Fifty nodes reading at once, all logging to one file: every line whole and parseable.

#include <map>
#include <set>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/door_line.h"
#include "tests/e2e/e2e_support.h"

namespace e2e {
namespace {

constexpr int node_count = 50;

TEST(ReadingLog, FiftyNodesShareOneFileAndNoLineIsSplit)
{
    const std::string dir = make_temp_folder("qp-fifty");
    const std::string log = dir + "/reading.log";
    std::vector<Child> nodes;
    nodes.reserve(node_count);
    for (int n = 1; n <= node_count; ++n) {
        const std::string drop = dir + "/door32-" + std::to_string(n) + ".sys";
        // A name with a carriage return in it: a caller trying to forge a line.
        const std::string alias = "Reader " + std::to_string(n) + std::string(20, '~') + "\r2026-01-01T00:00:00+00:00 node=" +
                                  std::to_string(n) + " caller=\"x\" end how=Q minutes=0";
        write_text(drop, door32_text(0, 0, "Real Name", alias, 30, 1, n));
        nodes.push_back(Child::over_pipes({"/0", "--dropfile", drop, "--log", log}));
    }
    // Every node takes each step before any takes the next, so their lines interleave.
    for (const char* key : {"", "E", "A", "D", "\x1b", "R", "B", "C", "x", "R"}) {
        for (Child& c : nodes) {
            if (*key)
                c.send(key);
            ASSERT_TRUE(c.wait_for_key_wait()) << "after " << printable(key) << ": " << c.syscall_line();
        }
    }
    for (Child& c : nodes)
        c.close_input();  // all fifty write their article-less end at once
    for (Child& c : nodes) {
        const auto end = c.wait_exit(ready_timeout);
        ASSERT_TRUE(end);
        EXPECT_TRUE(exited_zero(end->status)) << describe_status(end->status);
    }

    const std::string text = read_text(log);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\n', text.back());
    const std::regex line(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d node=(\d+) caller="Reader (\d+)~{20}\?2026-01-01T00:00:00\+00:00 node=\d+ caller='x' end how=Q minutes=0" (start transport=pipe charset=cp437 window=0x0 chosen-by=dropfile|section key=[EB] label="[^"]+"|article title="[^"]+" pages=2/\d+|ad letter=C|end how=end-of-input minutes=0) visit=(\d+))");
    std::map<int, std::vector<std::string>> per_node;
    std::map<int, std::set<std::string>> visits_of_node;
    std::size_t at = 0;
    int lines = 0;
    while (at < text.size()) {
        const std::size_t nl = text.find('\n', at);
        const std::string one = text.substr(at, nl - at);
        at = nl + 1;
        ++lines;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(one, m, line)) << "line " << lines << ": " << one;
        EXPECT_EQ(m[1].str(), m[2].str()) << one;
        per_node[std::stoi(m[1].str())].push_back(m[3].str().substr(0, m[3].str().find(' ')));
        visits_of_node[std::stoi(m[1].str())].insert(m[4].str());
    }
    EXPECT_EQ(node_count * 6, lines);
    const std::vector<std::string> visit{"start", "section", "article", "section", "ad", "end"};
    ASSERT_EQ(static_cast<std::size_t>(node_count), per_node.size());
    for (const auto& [node, events] : per_node)
        EXPECT_EQ(visit, events) << "node " << node;
    std::set<std::string> ids;
    for (const auto& [node, visits] : visits_of_node) {
        EXPECT_EQ(1u, visits.size()) << "every line of node " << node << " names its one visit";
        ids.insert(visits.begin(), visits.end());
    }
    EXPECT_EQ(static_cast<std::size_t>(node_count), ids.size()) << "each visit has its own id";
    std::printf("[  figure  ] %d nodes wrote %d lines, %zu bytes, to one log\n", node_count, lines, text.size());
}

}  // namespace
}  // namespace e2e
