// The reading log under rotation: a reader follows its path to the new file,
// and logrotate with the package's configuration loses no line of busy nodes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <poll.h>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "door/reading_log.h"

namespace {

std::string temp_dir()
{
    std::string templ = ::testing::TempDir() + "qp-rotate-XXXXXX";
    const char* made = ::mkdtemp(templ.data());
    EXPECT_NE(nullptr, made);
    return templ;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::size_t count_lines(const std::string& path)
{
    const std::string text = read_file(path);
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(LogRotation, AReaderFollowsItsPath)
{
    const std::string dir = temp_dir();
    const std::string path = dir + "/reading.log";
    ReadingLog log;
    ASSERT_EQ("", log.open(path));
    log.write("one");
    ASSERT_EQ(0, ::rename(path.c_str(), (path + ".1").c_str()));
    log.write("two");  // the name is free: a new file under it
    ASSERT_EQ(0, ::rename(path.c_str(), (path + ".2").c_str()));
    ASSERT_EQ(0, ::mkdir(path.c_str(), 0700));  // the name cannot be opened: the file held keeps the line
    log.write("three");
    ASSERT_EQ(0, ::rmdir(path.c_str()));
    log.write("four");

    EXPECT_EQ(1u, count_lines(path + ".1"));
    EXPECT_NE(std::string::npos, read_file(path + ".1").find(" one visit="));
    EXPECT_EQ(2u, count_lines(path + ".2"));
    EXPECT_NE(std::string::npos, read_file(path + ".2").find(" two visit="));
    EXPECT_NE(std::string::npos, read_file(path + ".2").find(" three visit="));
    EXPECT_EQ(1u, count_lines(path));
    EXPECT_NE(std::string::npos, read_file(path).find(" four visit="));
}

// A node: writes numbered lines as fast as it can until its stop pipe closes,
// then one last line with its count.
[[noreturn]] void node_run(const std::string& path, int node, int stop_fd)
{
    ReadingLog log;
    if (!log.open(path).empty())
        std::_Exit(3);
    log.set_visitor(node, "Node " + std::to_string(node));
    pollfd p{stop_fd, POLLIN, 0};
    int seq = 0;
    for (; ::poll(&p, 1, 0) == 0; ++seq)
        log.write("line seq=" + std::to_string(seq) + " " + std::string(static_cast<std::size_t>(40 + seq % 60), 'x'));
    log.write("done count=" + std::to_string(seq));
    std::_Exit(0);
}

// Waits, without a fixed sleep, until the file holds at least `lines` lines.
bool await_lines(const std::string& path, std::size_t lines)
{
    for (int i = 0; i < 200000; ++i) {
        if (count_lines(path) >= lines)
            return true;
        ::sched_yield();
    }
    return false;
}

TEST(LogRotation, LogrotateUnderTwentyNodesLosesNoLine)
{
    const std::string dir = temp_dir();
    const std::string path = dir + "/reading.log";
    // The package's configuration, pointed at this folder.
    std::string conf = read_file(QUILLPOST_LOGROTATE_CONF);
    const std::string from = "/var/log/quillpost/*.log";
    ASSERT_NE(std::string::npos, conf.find(from));
    conf.replace(conf.find(from), from.size(), dir + "/*.log");
    std::ofstream(dir + "/logrotate.conf") << conf;
    ::chmod((dir + "/logrotate.conf").c_str(), 0644);

    constexpr int nodes = 20;
    int stop[2];
    ASSERT_EQ(0, ::pipe(stop));
    std::vector<pid_t> children;
    for (int n = 1; n <= nodes; ++n) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(stop[1]);
            node_run(path, n, stop[0]);
        }
        children.push_back(pid);
    }
    ::close(stop[0]);

    ASSERT_TRUE(await_lines(path, 100 * nodes)) << "the nodes write nothing";
    const std::string command = "logrotate -f -s " + dir + "/state " + dir + "/logrotate.conf";
    ASSERT_EQ(0, std::system(command.c_str())) << command;
    ASSERT_TRUE(await_lines(path, 100 * nodes)) << "no line reached the new file";
    ::close(stop[1]);
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, ::waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Every line whole, in one of the two files, once; every node wrote into both.
    const std::regex shape(R"(\S+ node=(\d+) caller="Node \d+" (?:line seq=(\d+) x+|done count=(\d+)) visit=\d+)");
    std::map<int, std::vector<int>> seen;
    std::map<int, int> counts;
    std::map<int, int> in_new;
    for (const std::string& file : {path + ".1", path}) {
        std::istringstream lines(read_file(file));
        std::string line;
        while (std::getline(lines, line)) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, shape)) << file << ": " << line;
            const int node = std::stoi(m[1]);
            if (m[2].matched)
                seen[node].push_back(std::stoi(m[2]));
            else
                counts[node] = std::stoi(m[3]);
            if (file == path)
                ++in_new[node];
        }
    }
    ASSERT_EQ(static_cast<std::size_t>(nodes), counts.size());
    for (auto& [node, seqs] : seen) {
        std::sort(seqs.begin(), seqs.end());
        ASSERT_EQ(static_cast<std::size_t>(counts[node]), seqs.size()) << "node " << node;
        for (int i = 0; i < counts[node]; ++i)
            ASSERT_EQ(i, seqs[static_cast<std::size_t>(i)]) << "node " << node << " lost or repeated a line";
        EXPECT_GT(in_new[node], 0) << "node " << node << " kept writing into the rotated file";
    }
}

}  // namespace
