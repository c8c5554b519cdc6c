#pragma once

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace orvane::test {

// A whole file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes a file (and its missing folders) with exactly these bytes.
inline void writeFile(const std::filesystem::path& file, const std::string& content)
{
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

} // namespace orvane::test
