// One side of the device simulator (TCP, SNMP, UDP, ...): a module that
// parses its own options and serves on its own threads.
#pragma once

#include <string>
#include <vector>

namespace devsim {

struct SimulatorSide {
    const char* name;   // chosen on the command line as --<name>
    const char* usage;  // one or more lines for --help
    // Parses the words that follow --<name> up to the next side, starts
    // serving on threads of its own and returns true once it listens;
    // on bad options or a failed bind, writes `error` and returns false.
    bool (*start)(const std::vector<std::string>& args, std::string& error);
};

// Sides register themselves from a static object in their own file.
void RegisterSide(const SimulatorSide& side);

struct SideRegistrar {
    explicit SideRegistrar(const SimulatorSide& side) { RegisterSide(side); }
};

// A shared stop flag: set when the simulator is asked to end.
bool StopRequested();

}  // namespace devsim
