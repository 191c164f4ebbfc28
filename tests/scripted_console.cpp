#include "tests/scripted_console.h"

ScriptedConsole::ScriptedConsole(std::vector<ScriptStep> script, LocalDisplay display)
    : script_(script.begin(), script.end())
{
    if (display == LocalDisplay::grid)
        local_.attach_terminal(-1, Charset::cp437);
    console_attach(*this);
}

ScriptedConsole::~ScriptedConsole() = default;

void ScriptedConsole::output(std::string_view bytes)
{
    sent_.append(bytes);
    local_.mirror(bytes);
}

void ScriptedConsole::deliver_typed_ahead()
{
    if (ahead_delivered_ || script_.empty())
        return;
    waiting_.insert(waiting_.end(), script_.front().typed_ahead.begin(), script_.front().typed_ahead.end());
    ahead_delivered_ = true;
}

void ScriptedConsole::discard_keys()
{
    deliver_typed_ahead();
    waiting_.clear();
}

Key ScriptedConsole::next_key()
{
    deliver_typed_ahead();
    if (waiting_.empty()) {
        if (script_.empty())
            throw ProgramExit{true};
        ++waits_;
        waiting_.insert(waiting_.end(), script_.front().pressed.begin(), script_.front().pressed.end());
        script_.pop_front();
        ahead_delivered_ = false;
        if (waiting_.empty())
            throw ProgramExit{true};
    }
    const char k = waiting_.front();
    waiting_.pop_front();
    return static_cast<Key>(k);
}

std::string ScriptedConsole::take_new_output()
{
    std::string s = sent_.substr(taken_);
    taken_ = sent_.size();
    return s;
}

ScriptStep press(std::string keys)
{
    return ScriptStep{{}, std::move(keys)};
}

ScriptStep press_after(std::string typed_ahead, std::string keys)
{
    return ScriptStep{std::move(typed_ahead), std::move(keys)};
}
