#pragma once
// One caller's visit: the line it comes on, its limits, its log and its notices.

#include <optional>
#include <string>

#include "console/line.h"
#include "door/dropfile.h"
#include "door/options.h"
#include "door/reading_log.h"
#include "door/visit_limits.h"

class ConsoleDevice;

class DoorVisit final : public LineWatcher {
public:
    // Reads the command line and the dropfile and opens the log; --help,
    // --version and every fault end the program here, before the terminal is touched.
    DoorVisit(int argc, const char* const* argv);

    // The descriptors, telnet and character set the console is to use.
    const LineSetup& line() const { return line_; }

    // Watches the console's waits, logs the start, then tells an ASCII-only
    // caller to come back with ANSI, and holds a window too small until it fits.
    void begin(ConsoleDevice& console);

    // The visit's reading log (it writes nothing when no file was named).
    ReadingLog& log() { return log_; }

    std::optional<Millis> deadline() const override;
    LineVerdict on_deadline(Millis now, std::string& say) override;
    void on_input(Millis now) override;
    LineResize on_resize(WindowSize size, std::string& say) override;
    LineHeldKey on_held_key(Key key) override;
    void on_end(EndReason why) override;

private:
    // The start line, once: after the start's answers, or at the end of a visit that ended in their wait.
    void log_start();
    void check_window(ConsoleDevice& console);
    // Waits at most ms for a new window size; keys meanwhile are dropped.
    void await_window_report(Millis ms);

    DoorOptions options_;
    std::optional<Dropfile> dropfile_;
    LineSetup line_;
    ReadingLog log_;
    std::optional<Millis> time_limit_;
    std::optional<Millis> idle_limit_;
    std::optional<VisitLimits> limits_;
    Millis started_ = 0;
    ConsoleDevice* console_ = nullptr;
    bool start_logged_ = false;
    bool checking_window_ = false;
    std::optional<Millis> report_by_;  // while a window report is awaited
    WindowSize window_;                // the window as last reported, once the visit is under way
    bool window_notice_up_ = false;    // the small-window notice holds the screen
};
