// Encrypting the files of a mail of all completed surveys to the study key: 100 files of 20 kB
// (a survey of a few hundred people) encrypted in memory through GPGME, beside the floor of the
// gpg command run once per file on files in a temporary folder (the same engine, without the
// library). Prints RATIO study_key_encrypt_vs_gpg: the median time of the one over the other.
#include "BenchSupport.h"

#include "crypto/StudyKey.h"
#include "support/Log.h"

#include <benchmark/benchmark.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <fstream>
#include <random>

using namespace quillbay;
using namespace quillbay::bench;

namespace {

constexpr int kFiles = 100;
constexpr std::size_t kFileSize = 20000;

std::string quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

int run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

struct World {
    TempDir study; // the study's own home, with the key pair
    TempDir device;
    std::string fingerprint = "bench@example.org";
    std::vector<std::string> files;

    World() {
        const std::string home = quoted(study.path().string());
        if (run("gpg --homedir " + home +
                " --batch --passphrase '' --pinentry-mode loopback "
                "--quick-gen-key 'Bench Study <bench@example.org>' future-default default "
                "never") != 0 ||
            run("gpg --homedir " + home + " --batch --armor --output " +
                quoted((study.path() / "public.asc").string()) + " --export bench@example.org") !=
                0)
            throw std::runtime_error("gpg could not make the key pair");
        const auto imported = key().importKeyFile(study.path() / "public.asc");
        if (!imported.ok())
            throw std::runtime_error(imported.error);
        std::mt19937 random(7);
        for (int i = 0; i < kFiles; ++i) {
            std::string file;
            file.reserve(kFileSize);
            while (file.size() < kFileSize)
                file += "7,Name" + std::to_string(random() % 1000) + ",Last,,17,F,School,1,0\n";
            files.push_back(std::move(file));
        }
    }
    ~World() {
        key().stopAgent();
        StudyKey(study.path()).stopAgent(); // the study's home: the key pair made its agent
    }
    StudyKey key() const { return StudyKey(StudyKey::homeIn(device.path())); }
};

World& world() {
    static World w;
    return w;
}

std::vector<double> libSamples, commandSamples;

void BM_StudyKeyEncryptVsGpg(benchmark::State& state) {
    World& w = world();
    for (auto _ : state) {
        auto start = Clock::now();
        std::vector<std::string> files = w.files;
        if (!w.key().encryptEach(files).empty())
            throw std::runtime_error("encryption failed");
        const double lib = secondsSince(start);
        libSamples.push_back(lib);

        TempDir scratch;
        for (int i = 0; i < kFiles; ++i) {
            const auto plain = scratch.path() / (std::to_string(i) + ".csv");
            std::ofstream(plain, std::ios::binary) << w.files[std::size_t(i)];
        }
        start = Clock::now();
        for (int i = 0; i < kFiles; ++i) {
            const auto plain = scratch.path() / (std::to_string(i) + ".csv");
            if (run("gpg --homedir " + quoted(w.key().home().string()) +
                    " --batch --trust-model always --encrypt -r " + w.fingerprint + " " +
                    quoted(plain.string())) != 0)
                throw std::runtime_error("gpg --encrypt failed");
        }
        commandSamples.push_back(secondsSince(start));
        state.SetIterationTime(lib);
    }
}
BENCHMARK(BM_StudyKeyEncryptVsGpg)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_level(spdlog::level::warn);
    addLogSink(sink);
    benchmark::Initialize(&argc, argv);
    world();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!libSamples.empty()) {
        const double lib = quantile(libSamples, 0.5), command = quantile(commandSamples, 0.5);
        std::printf("%d files of %zu bytes: encrypted in memory %.3f s, gpg per file %.3f s "
                    "(medians)\n",
                    kFiles, kFileSize, lib, command);
        printRatio("study_key_encrypt_vs_gpg", lib / command);
    }
    return 0;
}
