#pragma once
// A console for in-process tests: a script of keys, each either typed ahead
// (while the screen before it was being written) or pressed after the wait began.

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"

// Thrown where the real console would end the process.
struct ProgramExit {
    bool input_ended;
};

struct ScriptStep {
    std::string typed_ahead;  // arrives while output is going out: wait_key discards it
    std::string pressed;      // arrives once the program waits
};

// Whether the console has a local display, seen as its grid, or none (a socket, a pipe).
enum class LocalDisplay : bool { none, grid };

class ScriptedConsole final : public ConsoleDevice {
public:
    explicit ScriptedConsole(std::vector<ScriptStep> script, LocalDisplay display = LocalDisplay::grid);
    ~ScriptedConsole() override;

    void output(std::string_view bytes) override;
    void discard_keys() override;
    Key next_key() override;
    LocalConsole& local() override { return local_; }
    [[noreturn]] void end_program(EndReason) override { throw ProgramExit{false}; }
    void watch(LineWatcher*) override {}
    WindowSize window_size() const override { return {}; }
    Charset charset() const override { return Charset::cp437; }

    const std::string& sent() const { return sent_; }
    // Output since the last call, for checking what one key produced.
    std::string take_new_output();
    // How many times the program blocked for a key.
    int waits() const { return waits_; }

private:
    void deliver_typed_ahead();

    std::deque<ScriptStep> script_;
    bool ahead_delivered_ = false;
    std::deque<char> waiting_;
    std::string sent_;
    std::size_t taken_ = 0;
    int waits_ = 0;
    LocalConsole local_;
};

// Runs a piece of the reader under a script; returns how it ended.
template <class F>
ProgramExit run_scripted(F&& body)
{
    try {
        body();
    } catch (const ProgramExit& e) {
        return e;
    }
    return ProgramExit{false};
}

// Helpers for scripts.
ScriptStep press(std::string keys);
ScriptStep press_after(std::string typed_ahead, std::string keys);
inline const std::string f1_key{'\0', ';'};
