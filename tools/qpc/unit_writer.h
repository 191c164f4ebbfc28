#pragma once
// Writes a generated C++ unit that defines stored screens as byte arrays.

#include <string>
#include <string_view>

class UnitWriter {
public:
    explicit UnitWriter(std::string_view source_folder);

    // Defines "static const char NAME[] = ...;" with the bytes; returns NAME.
    std::string bytes(const std::string& name, std::string_view data);
    // "{NAME, sizeof NAME - 1}" for a Screen initialiser.
    static std::string screen(const std::string& name);
    void line(const std::string& text) { out_ += text + "\n"; }

    bool save(const std::string& path) const;

private:
    std::string out_;
};

std::string cpp_string_literal(std::string_view data);
