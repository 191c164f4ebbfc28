#pragma once
// Reads the content folders into screens, checking every screen on the way.

#include <string>
#include <variant>
#include <vector>

#include "tools/qpc/article.h"
#include "tools/qpc/fault.h"
#include "tools/qpc/manifest.h"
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

// One section's sources, as its manifest line names them.
struct SectionSource {
    SectionLine line;
    std::variant<PagedSource, ArticleSource, AdsSource> content;  // by line.kind
};

// The whole issue: the manifest, then every folder it names, read and checked.
struct IssueSource {
    Manifest manifest;
    FrontSource front;
    std::vector<SectionSource> sections;  // in the manifest's order
    ClosingSource closing;
};

// Each reads one folder of its kind, checking every screen and that the folder holds nothing more.
AdsSource ads_read(const std::string& folder, Faults& faults);
FrontSource front_read(const std::string& folder, Faults& faults);

IssueSource issue_read(const std::string& manifest_path, Faults& faults);

// Checks a content tree (the folder of issue.txt, or issue.txt itself), or one folder
// beside a manifest, which says what kind of folder it is.
void content_check(const std::string& path, Faults& faults);
