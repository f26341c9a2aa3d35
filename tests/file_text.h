// Test helper: the whole content of a file as bytes (empty when it cannot be
// opened).
#ifndef LUMORA_TESTS_FILE_TEXT_H
#define LUMORA_TESTS_FILE_TEXT_H

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadWholeFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

#endif // LUMORA_TESTS_FILE_TEXT_H
