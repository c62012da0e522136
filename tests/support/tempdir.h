/*
 * Gives a test its own working folder: while a TempDir lives, relative names passed to the file
 * helpers resolve inside it, because the whole process's current folder is changed.
 */
#pragma once
// A fresh temporary folder that the test works in (the current folder while it lives).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

struct TempDir {
  std::string path;
  std::string previous;
  TempDir() {
    char tmpl[] = "/tmp/pftest.XXXXXX";
    path = mkdtemp(tmpl);
    previous = std::filesystem::current_path().string();
    std::filesystem::current_path(path);
  }
  ~TempDir() {
    std::filesystem::current_path(previous);
    // Taking an error code keeps remove_all from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

inline void writeBytes(const std::string& file, const std::string& bytes) {
  std::filesystem::path p(file);
  // A bare name such as "a.txt" has no parent, so no folder is made.
  if (p.has_parent_path()) std::filesystem::create_directories(p.parent_path());
  std::ofstream out(file, std::ios::binary);
  out << bytes;
}

// A file that can't be opened reads as an empty string, just like an empty one; fileExists tells
// them apart.
inline std::string readBytes(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& file) { return std::filesystem::exists(file); }
