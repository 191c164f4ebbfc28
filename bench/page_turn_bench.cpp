// Page turns on a pseudo-terminal: the time from writing a key to having read
// the whole next page and its prompt, the write calls per turn, and peak memory.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/issue.h"
#include "tests/e2e/child_process.h"
#include "tests/e2e/expected_output.h"

using namespace e2e;

namespace {

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const auto at = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(at, v.size() - 1)];
}

int fail(const char* what, const Child& c)
{
    std::fprintf(stderr, "page_turn_bench: %s (syscall: %s)\n", what, c.syscall_line().c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const int turns = argc > 1 ? std::max(1, std::atoi(argv[1])) : 400;
    const Article& article = news_article.article;
    const std::string prompt = text_out(pager_prompt);

    Child c = Child::on_pty({"/0"}, {"LANG=C.UTF-8", "TERM=xterm"});
    if (!c.wait_for_key_wait())
        return fail("page one never waited for a key", c);
    c.take_output();
    c.send("N");
    if (!c.read_until_suffix(prompt))
        return fail("the article never opened", c);

    std::vector<double> ms;
    std::vector<long> writes;
    std::size_t bytes = 0;
    int wrong = 0, current = 0;
    long writes_before = -1;
    for (int i = 0; i < turns; ++i) {
        if (!c.wait_for_key_wait())
            return fail("no wait for a key between turns", c);
        if (writes_before >= 0)
            writes.push_back(c.io_counter("syscw") - writes_before);
        c.take_output();
        const bool last = current + 1 == article.page_count;
        const int next = last ? 0 : current + 1;
        const std::string want = to_utf8(screen_out(article.pages[next])) + prompt;

        writes_before = c.io_counter("syscw");
        const auto sent = Clock::now();
        c.send(last ? "B" : "D");
        if (!c.read_until_suffix(prompt))
            return fail("a page never arrived whole", c);
        ms.push_back(ms_between(sent, Clock::now()));

        const std::string got = c.take_output();
        wrong += got != want;
        bytes += got.size();
        current = next;
    }
    if (c.wait_for_key_wait())
        writes.push_back(c.io_counter("syscw") - writes_before);
    const long peak_kb = c.status_kb("VmHWM");
    c.send("\x1b");  // out of the article, then I at page one
    if (!c.wait_for_key_wait())
        return fail("ESC did not leave the article", c);
    c.send("I");
    const auto end = c.wait_exit(std::chrono::milliseconds(5000));
    if (!end)
        return fail("the reader did not end after I", c);

    std::printf("page turns on a pseudo-terminal (UTF-8), %d turns of %zu bytes on average\n", turns,
                bytes / static_cast<std::size_t>(turns));
    std::printf("  key to complete page: median %.3f ms, p99 %.3f ms, max %.3f ms\n", percentile(ms, 0.5),
                percentile(ms, 0.99), *std::max_element(ms.begin(), ms.end()));
    std::printf("  write calls per turn: min %ld, max %ld\n", *std::min_element(writes.begin(), writes.end()),
                *std::max_element(writes.begin(), writes.end()));
    std::printf("  pages not as stored: %d\n", wrong);
    std::printf("  reader's peak memory: VmHWM %ld KiB, ru_maxrss %ld KiB\n",
                peak_kb, end->max_rss_kb);
    std::printf("  reader's CPU over its life: %.1f ms\n", end->cpu_ms);
    return 0;
}
