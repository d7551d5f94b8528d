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
  int status = korva::RunCommand(arguments, console);
  console.Flush();
  return status;
}
