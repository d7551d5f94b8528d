// The korva command.
#include <string>
#include <vector>

#include "driver/command.h"
#include "platform.h"

int main(int argc, char** argv) {
  korva::OpenClosedStandardStreams();
  std::vector<std::string> arguments = korva::CommandArguments(argc, argv);
  korva::TextWriter console(korva::StandardOutputDescriptor(), korva::TextWriter::LineEnds::kLf,
                            korva::TextWriter::Ownership::kBorrowed);
  korva::TextWriter errors(korva::StandardErrorDescriptor(), korva::TextWriter::LineEnds::kLf,
                           korva::TextWriter::Ownership::kBorrowed);
  return korva::RunCommand(arguments, console, errors);
}
