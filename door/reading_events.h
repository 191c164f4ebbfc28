#pragma once
// What the reader's loops tell the reading log. Without a log, nothing happens.

#include "content/issue.h"

class ReadingLog;

// The visit's log; nullptr detaches it.
void reading_log_attach(ReadingLog* log);

void reading_section(const CatalogueEntry& entry);
// An article is opened, a page of it shown, the article left.
void reading_article(const Article& article);
void reading_page(int index);
void reading_article_left();
void reading_ad(char letter);
void reading_help();
