#pragma once
// The reader's reading events, written to the visit's log.

#include "content/reading_events.h"

class ReadingLog;

class LoggedReading final : public ReadingEvents {
public:
    explicit LoggedReading(ReadingLog& log) : log_(log) {}
    void section(const CatalogueEntry& entry) override;
    void article(const Article& article) override;
    void page(int index) override;
    void article_left() override;
    void ad(char letter) override;
    void help() override;

private:
    ReadingLog& log_;
};
