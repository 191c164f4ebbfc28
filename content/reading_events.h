#pragma once
// What the reader's loops report as a caller reads: the sections tell it, the door kit's log listens.

#include "content/issue.h"

class ReadingEvents {
public:
    virtual ~ReadingEvents() = default;
    virtual void section(const CatalogueEntry& entry) = 0;
    // An article is opened, a page of it shown, the article left.
    virtual void article(const Article& article) = 0;
    virtual void page(int index) = 0;
    virtual void article_left() = 0;
    virtual void ad(char letter) = 0;
    virtual void help() = 0;
};

// Events that nobody follows.
class UnheardReading final : public ReadingEvents {
public:
    void section(const CatalogueEntry&) override {}
    void article(const Article&) override {}
    void page(int) override {}
    void article_left() override {}
    void ad(char) override {}
    void help() override {}
};
