// Peak memory of saving and loading a scene that holds a large cache, against
// the cache's own size. The program runs the host program beside it
// (zavahost, with its plug-ins) as child processes and reads each one's peak
// resident size from the kernel (wait4's ru_maxrss):
//
//   plain   demo "cache-selective" at 5000 particles a frame, saved without
//           its cache having been made (the same scene without a cache)
//   base    `run plain --frames 0 --save copy`: that scene loaded and saved
//   update  `update-caches plain`: the cache made, nothing saved
//   save    `update-caches plain --save cached`: made and saved
//   load    `run cached --frames 0`: the saved scene loaded
//   load0   `run plain --frames 0`: the scene without a cache loaded
//
// The cache's size is what it adds to the scene's stream: the uncompressed
// length of the cached scene's stream less that of the plain one (what the
// cache holds is its content, which is what it saves). Reported: the memory
// the save and the load take above the same scene without a cache, as a
// multiple of the cache's size. Saving or loading should not hold the cache a
// second time whole: the target is at most 2.
//
// Figures, release tree (scripts/bench.sh), demo "cache-selective" at 5000
// particles a frame, 31 frames, load average ~7.8:
//   cache size (its share of the scene stream)     95.2 MB
//   the scene without a cache loaded and saved     51.0 MB
//   update-caches, no save                        159.1 MB
//   update-caches --save                          178.9 MB  1.34 x cache above the scene without
//   the scene without a cache loaded               50.8 MB
//   the saved cached scene loaded                 142.9 MB  0.97 x cache above the scene without
//   the save's own cost above the update alone     19.8 MB  0.21 x cache
// The save streams: the scene's stream goes to a scratch file as it is
// written, is compressed from there a few blocks at a time, and the
// compressed stream (74 MB) goes to the compound file as it comes. Before
// that last step streamed, the compound file held the compressed stream
// whole until it was closed: 248.6 MB, 2.08 x.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchRunInfo.h"
#include "host/base/Strings.h"
#include "host/scene/SceneFile.h"
#include "host/storage/CompoundFile.h"
#include "host/storage/CompressedStream.h"

namespace {

std::string g_program;

// Runs zavahost with `args`; answers its peak resident size in bytes, or -1
// when it could not be run or failed.
long long PeakOf(const std::vector<std::string>& args) {
    std::fflush(stdout);  // else the child flushes this program's lines again
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(g_program.c_str())};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
        execv(g_program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return static_cast<long long>(usage.ru_maxrss) * 1024;
}

// The uncompressed length of a scene file's stream, or -1.
long long StreamLength(const std::string& path) {
    IStorage* storage = nullptr;
    if (FAILED(StgOpenStorage(WideFromUtf8(path).c_str(), nullptr, STGM_READ | STGM_SHARE_DENY_WRITE, nullptr, 0,
                              &storage)))
        return -1;
    long long length = -1;
    IStream* stream = nullptr;
    if (SUCCEEDED(storage->OpenStream(kSceneStreamName, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream))) {
        if (CompressedStream* reader = CompressedStreamOpen(stream, kSceneStreamName, 0, "rb")) {
            length = CompressedStreamLength(reader);
            CompressedStreamClose(reader);
        }
        stream->Release();
    }
    storage->Release();
    return length;
}

double MB(long long bytes) { return double(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int, char**) {
    std::error_code ec;
    g_program = (std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / "zavahost").string();
    if (ec || !std::filesystem::exists(g_program)) {
        std::fprintf(stderr, "host_scenememory_bench: no zavahost beside this program\n");
        return 1;
    }
    char folderTemplate[] = "/tmp/zava-scenememory-XXXXXX";
    if (!mkdtemp(folderTemplate)) return 1;
    const std::string folder = folderTemplate;
    const std::string plain = folder + "/plain.zvs", cached = folder + "/cached.zvs", copy = folder + "/copy.zvs";
    std::printf("load average before: %s\n", bench_run_info::LoadAverage().c_str());

    const long long made = PeakOf({"demo", "--scene", "cache-selective", "--particles-per-frame", "5000", "--save", plain});
    const long long base = PeakOf({"run", plain, "--frames", "0", "--save", copy});
    const long long update = PeakOf({"update-caches", plain});
    const long long save = PeakOf({"update-caches", plain, "--save", cached});
    const long long load = PeakOf({"run", cached, "--frames", "0"});
    const long long load0 = PeakOf({"run", plain, "--frames", "0"});
    const long long cache = StreamLength(cached) - StreamLength(plain);
    std::filesystem::remove_all(folder, ec);
    if (made < 0 || base < 0 || update < 0 || save < 0 || load < 0 || load0 < 0 || cache <= 0) {
        std::fprintf(stderr, "host_scenememory_bench: a step failed\n");
        return 1;
    }
    std::printf("cache size (its share of the scene stream)  %8.1f MB\n", MB(cache));
    std::printf("peak: scene without a cache loaded, saved    %8.1f MB\n", MB(base));
    std::printf("peak: update-caches, no save                 %8.1f MB\n", MB(update));
    std::printf("peak: update-caches --save                   %8.1f MB  (%.2f x cache above the scene without)\n",
                MB(save), double(save - base) / double(cache));
    std::printf("peak: the scene without a cache loaded       %8.1f MB\n", MB(load0));
    std::printf("peak: the saved cached scene loaded          %8.1f MB  (%.2f x cache above the scene without)\n",
                MB(load), double(load - load0) / double(cache));
    std::printf("save's own cost above the update alone       %8.1f MB  (%.2f x cache)\n", MB(save - update),
                double(save - update) / double(cache));
    std::printf("load average after: %s\n", bench_run_info::LoadAverage().c_str());
    return 0;
}
