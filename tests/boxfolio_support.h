#pragma once
// Helpers of boxfolio's tests: the real price data, and a run of a subcommand with its
// standard output and error caught.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace boxtest {

inline std::string dataFile(const char* name) { return std::string(PF_SOURCE_DIR "/data/") + name; }
inline const std::string kDow = dataFile("djia_close_1983-1999.csv");
inline const std::string kMsft = dataFile("msft_hlc_2000-2001.csv");

struct Outcome {
  int status;
  std::string out, err;
};

// Runs main(argc, argv) of a subcommand with stdout and stderr going to files; `input`
// (when given) is its standard input.
template <typename Main>
Outcome runCaught(Main subcommand, std::vector<std::string> args, const std::string* input = nullptr) {
  char outName[] = "/tmp/boxfolio_out_XXXXXX";
  char errName[] = "/tmp/boxfolio_err_XXXXXX";
  char inName[] = "/tmp/boxfolio_in_XXXXXX";
  int outFd = mkstemp(outName), errFd = mkstemp(errName), inFd = -1;
  if (input) {
    inFd = mkstemp(inName);
    if (write(inFd, input->data(), input->size()) != static_cast<ssize_t>(input->size())) abort();
    lseek(inFd, 0, SEEK_SET);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  int savedOut = dup(1), savedErr = dup(2), savedIn = dup(0);
  dup2(outFd, 1);
  dup2(errFd, 2);
  if (input) dup2(inFd, 0);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Outcome o;
  o.status = subcommand(static_cast<int>(args.size()), argv.data());
  std::fflush(stdout);
  std::fflush(stderr);
  dup2(savedOut, 1);
  dup2(savedErr, 2);
  dup2(savedIn, 0);
  close(savedOut);
  close(savedErr);
  close(savedIn);
  close(outFd);
  close(errFd);
  o.out = readBytes(outName);
  o.err = readBytes(errName);
  unlink(outName);
  unlink(errName);
  if (input) {
    close(inFd);
    unlink(inName);
  }
  return o;
}

}  // namespace boxtest
