// The commands of the zavahost program. Each command lives in its own source
// file and has one entry in the table of HostCommands.cpp; main only parses
// the command name and dispatches. A command gets the arguments that follow
// its name and two streams, so tests can run it and read what it printed.
//
// Exit codes: 0 success, 1 the command ran but something failed (it says what),
// 2 the arguments were wrong.
#pragma once

#include <ostream>
#include <span>
#include <string>
#include <vector>

struct HostCommand {
    const char* name;
    const char* usage;    // arguments, as shown by "zavahost help"
    const char* summary;  // one line
    int (*run)(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

std::span<const HostCommand> HostCommands();
const HostCommand* FindHostCommand(const std::string& name);

// Files the host's own classes (controllers, parameter blocks and wires, scene
// and particle-engine classes) in the class directory; idempotent. Called by
// RunHostCommandLine before a command runs.
void RegisterHostClasses();

// Runs "zavahost <argv...>" (argv without the program name).
int RunHostCommandLine(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err);

// The commands.
int RunClassesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunPresetsCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunEditCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunDemoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunPanelCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunRenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunSceneCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
int RunUpdateCachesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
