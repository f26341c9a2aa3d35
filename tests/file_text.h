// Test helpers for texts: the whole content of a file as bytes (empty when it
// cannot be opened), and how often a part stands in a text.
#ifndef LUMORA_TESTS_FILE_TEXT_H
#define LUMORA_TESTS_FILE_TEXT_H

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The places at which strPart starts in str (overlapping ones included).
inline size_t Count(const std::string& str, const std::string& strPart)
{
    size_t n = 0;
    for (size_t nPos = str.find(strPart); nPos != std::string::npos; nPos = str.find(strPart, nPos + 1))
        n++;
    return n;
}

#endif // LUMORA_TESTS_FILE_TEXT_H
