// korva_language: prints the description of the source language (language/description.h) for
// the front ends' builds and tests.
#include <cstdio>
#include <string>

#include "language/description.h"

int main() {
  const std::string json = korva::LanguageDescriptionJson();
  return std::fwrite(json.data(), 1, json.size(), stdout) == json.size() && std::fflush(stdout) == 0
             ? 0
             : 1;
}
