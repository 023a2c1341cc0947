// Shared pieces of the tests that run a demo scene end to end, in the test's
// own process and through the zavahost program (header-only):
//   - Snapshot / TakeSnapshot: a system's particles event by event (the
//     count's low byte, then every channel's saved bytes), so that two runs
//     of a frame compare byte for byte;
//   - SnapshotsThrough: the snapshots of a straight run, frame by frame;
//   - FindNodeNamed: a node of the scene by name;
//   - CommandOutput / ProgramOutput: what a shell command, or the program
//     with its arguments and plug-in folder, writes to its standard output
//     (the program failing the test when it does not exit with 0);
//   - CountRows: the frame and count columns of a run's table, the part of
//     "zavahost demo" and "zavahost run" output that two runs share.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "host/particles/ParticleSystemObject.h"
#include "host/scene/INode.h"
#include "host/scene/Interface.h"
#include "tests/support/CacheFixtures.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TestFolder.h"

namespace DemoRunFixtures {

using Snapshot = std::vector<std::vector<unsigned char>>;

inline Snapshot TakeSnapshot(PFSystemObject* system) {
    Snapshot out;
    for (int e = 0; e < system->Engine().NumEvents(); ++e) {
        ParticleContainer* c = system->Engine().GetEvent(e)->GetContainer();
        out.push_back(std::vector<unsigned char>(1, static_cast<unsigned char>(c->Count() & 0xFF)));
        for (int i = 0; i < c->NumChannels(); ++i) out.push_back(CacheFixtures::ChannelBytes(c->GetChannel(i)));
    }
    return out;
}

// The particles of the system of `systemNode` at frames 0 to `last`,
// evaluated one after another.
inline std::vector<Snapshot> SnapshotsThrough(INode* systemNode, int last) {
    auto* system = dynamic_cast<PFSystemObject*>(systemNode->GetObjectRef());
    const int tpf = GetCOREInterface()->GetTicksPerFrame();
    std::vector<Snapshot> frames;
    for (int f = 0; f <= last; ++f) {
        systemNode->EvalWorldState(f * tpf);
        frames.push_back(TakeSnapshot(system));
    }
    return frames;
}

// The first node named `name` at or below `node`, or null.
inline INode* FindNodeNamed(INode* node, const char* name) {
    if (!node) return nullptr;
    if (std::string(node->GetName()) == name) return node;
    for (int i = 0; i < node->NumberOfChildren(); ++i)
        if (INode* found = FindNodeNamed(node->GetChildNode(i), name)) return found;
    return nullptr;
}

// The standard output of `command` run by the shell ("" when it cannot start).
inline std::string CommandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// The standard output of `program args --plugins plugins` (the arguments are
// split at spaces). A program that does not exit with 0 fails the test with
// how it ended and what it wrote on stderr.
inline std::string ProgramOutput(const std::string& program, const std::string& args, const std::string& plugins) {
    std::vector<std::string> argv{program};
    std::istringstream words(args);
    for (std::string word; words >> word;) argv.push_back(word);
    argv.insert(argv.end(), {"--plugins", plugins});
    static int runs = 0;
    const std::string capture =
        TestFolder::InProcess("program-output-" + std::to_string(getpid()) + "-" + std::to_string(++runs));
    ProgramRun::Result run = ProgramRun::Run(argv, capture);
    if (!run.Exited(0)) ADD_FAILURE() << program << " " << args << ": " << run.Describe();
    std::remove((capture + ".out").c_str());
    std::remove((capture + ".err").c_str());
    return run.out;
}

// The table's frame and count columns.
inline std::vector<std::string> CountRows(const std::string& text) {
    std::vector<std::string> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string frame, a, b, passed;
        if (!(fields >> frame >> a >> b >> passed) || frame.find_first_not_of("0123456789") != std::string::npos)
            continue;
        rows.push_back(frame + " " + a + " " + b + " " + passed);
    }
    return rows;
}

}  // namespace DemoRunFixtures
