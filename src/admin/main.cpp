// quillbay-admin: looks after the interview data on a device without the interview app.
#include "AdminCommand.h"

#include "support/Log.h"
#include "support/PrivateFiles.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <iostream>

int main(int argc, char** argv) {
    using namespace quillbay::admin;
    const std::vector<const Command*> commands = {&listCommand(), &exportCommand(),
                                                  &installCommand()};

    // Store failures reach the user; the store's routine diagnostics do not.
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_level(spdlog::level::warn);
    sink->set_pattern("quillbay-admin: %v");
    quillbay::addLogSink(sink);

    // The exported files hold interview data: private to the user, as the application's own.
    quillbay::privatefiles::createPrivately();
    std::vector<std::string> args(argv + 1, argv + argc);
    const int code = runCommandLine(args, commands, std::cout, std::cerr);
    std::cout.flush();
    quillbay::removeLogSink(sink);
    return code;
}
