#include "door/reading_events.h"

#include "door/log_line.h"
#include "door/reading_log.h"

namespace {
ReadingLog* attached = nullptr;
}

void reading_log_attach(ReadingLog* log)
{
    attached = log;
}

void reading_section(const CatalogueEntry& entry)
{
    if (attached)
        attached->write(log_event_section(entry.key, entry.label));
}

void reading_article(const Article& article)
{
    if (attached)
        attached->article_open(article.title, article.page_count);
}

void reading_page(int index)
{
    if (attached)
        attached->article_page(index);
}

void reading_article_left()
{
    if (attached)
        attached->article_left();
}

void reading_ad(char letter)
{
    if (attached)
        attached->write(log_event_ad(letter));
}

void reading_help()
{
    if (attached)
        attached->write("help");
}
