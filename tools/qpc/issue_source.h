#pragma once
// Reads the content folders into screens, checking every screen on the way.

#include <string>
#include <vector>

#include "tools/qpc/article.h"
#include "tools/qpc/fault.h"
#include "tools/qpc/source_text.h"

struct PagedSource {
    PageStyle style;
    SourceText menu;
    std::vector<ArticleSource> articles;
};

struct AdsSource {
    SourceText menu;
    std::vector<SourceText> ads;  // in the order of the ad keys
};

struct FrontSource {
    SourceText page_one, intro_1, intro_2;
    std::string welcome_help, reading_help;
};

struct ClosingSource {
    SourceText goodbye_1, goodbye_2, verse;
};

PagedSource paged_read(const std::string& folder, Faults& faults);
ArticleSource direct_read(const std::string& folder, Faults& faults);
AdsSource ads_read(const std::string& folder, Faults& faults);
FrontSource front_read(const std::string& folder, Faults& faults);
ClosingSource closing_read(const std::string& folder, Faults& faults);

// Checks a folder of any kind (found by what it holds), or a whole content tree.
void folder_check(const std::string& folder, Faults& faults);
