// One side of the device simulator (TCP, SNMP, UDP, ...): a module that
// parses its own options and serves on its own threads.
#pragma once

#include <string>
#include <vector>

namespace devsim {

struct SimulatorSide {
    const char* name;   // chosen on the command line as --<name>
    const char* usage;    // its options, after --<name>, for --help and usage errors
    const char* details;  // what it plays, its defaults and reports: indented lines
    // Parses the words that follow --<name> up to the next side, starts
    // serving on threads of its own and returns true once it listens;
    // on bad options or a failed bind, writes `error` and returns false.
    bool (*start)(const std::vector<std::string>& args, std::string& error);
};

// Each side is defined in a file of its own; main.cpp lists them in the
// order --help shows.
extern const SimulatorSide kTcpSide;
extern const SimulatorSide kSnmpSide;
extern const SimulatorSide kUdpSide;

// A shared stop flag: set when the simulator is asked to end.
bool StopRequested();

}  // namespace devsim
