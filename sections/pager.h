#pragma once
// The pager every article is read through.

#include "content/issue.h"

// Shows an article from its first page until the reader leaves it.
void read_article(const Article& article);

// Writes the prompt and returns the next page index, or -1 (page_count also ends).
int page_prompt(int current, int page_count);
