#include "door/reading_events.h"

#include "door/log_line.h"
#include "door/reading_log.h"

void LoggedReading::section(const CatalogueEntry& entry)
{
    log_.write(log_event_section(entry.key, entry.label));
}

void LoggedReading::article(const Article& article)
{
    log_.article_open(article.title, article.page_count);
}

void LoggedReading::page(int index)
{
    log_.article_page(index);
}

void LoggedReading::article_left()
{
    log_.article_left();
}

void LoggedReading::ad(char letter)
{
    log_.write(log_event_ad(letter));
}

void LoggedReading::help()
{
    log_.write("help");
}
