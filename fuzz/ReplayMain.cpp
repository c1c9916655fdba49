// Runs a fuzz target once over every file of its corpus, without libFuzzer: the corpus replay
// of the ordinary test build (any compiler). Arguments: corpus files or folders.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Gathers paths from the arguments, sorts them and hands each file's bytes to the target in this
// one process after a single initialization, so state a target keeps in statics carries over from
// file to file.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path arg = argv[i];
        if (std::filesystem::is_directory(arg)) {
            // Takes only regular files directly in the folder; subfolders are not entered.
            for (const auto& entry : std::filesystem::directory_iterator(arg))
                if (entry.is_regular_file())
                    inputs.push_back(entry.path());
        } else {
            // A missing path also lands here and ends the run with 1 when it cannot be opened.
            inputs.push_back(arg);
        }
    }
    // Directory iteration has no specified order; sorting keeps runs repeatable.
    std::sort(inputs.begin(), inputs.end());
    if (inputs.empty()) {
        std::fprintf(stderr, "no corpus files given\n");
        return 1;
    }
    LLVMFuzzerInitialize(&argc, &argv);
    for (const auto& path : inputs) {
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", path.c_str());
            return 1;
        }
        std::ostringstream s;
        s << in.rdbuf();
        const std::string bytes = s.str();
        std::printf("%s\n", path.filename().c_str());
        // The result is ignored: a target reports a broken invariant by aborting, which ends the
        // replay at that file.
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
    std::printf("replayed %zu inputs\n", inputs.size());
    return 0;
}
