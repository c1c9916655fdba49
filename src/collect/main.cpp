// quillbay-collect: the study server that enrolled devices upload completed surveys to, over
// PostgreSQL, with the commands its coordinator runs.
#include "collect/CollectServer.h"
#include "collect/CollectStore.h"

#include "export/DocumentSurvey.h"
#include "export/NetworkExportWriter.h"
#include "support/Log.h"
#include "support/Paths.h"

#include <spdlog/sinks/stdout_sinks.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace quillbay::collect;

// Goes to standard output when help is asked for and to standard error after a usage mistake. A
// new option must be added both here and in KnownOptions, or parse rejects it.
constexpr const char* Usage =
    "usage: quillbay-collect COMMAND [OPTIONS]\n"
    "\n"
    "Commands:\n"
    "  serve [--listen HOST:PORT] [--cert FILE --key FILE] [--threads N]\n"
    "        serve devices and the coordinator's page (plain HTTP only on a loopback address)\n"
    "  migrate                      bring the database's schema up to date\n"
    "  enrol --study NAME [--days N] print a one-time enrolment code for a device of the study\n"
    "  add-set --study NAME SET     let the study take surveys of the question set SET\n"
    "  devices [--study NAME]       list the enrolled devices\n"
    "  revoke DEVICE                stop a device from uploading\n"
    "  export --network --out DIR [--study NAME]\n"
    "                               write the current surveys as network files\n"
    "\n"
    "Every command takes --db CONNINFO (a libpq connection string; default: $QUILLBAY_COLLECT_DB,\n"
    "else libpq's own defaults) and --migrations DIR.\n";

// The command line split up but not yet checked: which options and arguments a command needs is
// decided in run.
struct Args {
    std::string command;
    std::map<std::string, std::string> options;
    std::vector<std::string> arguments;
};

// The flag tells whether the option takes the next word as its value.
const std::map<std::string, bool> KnownOptions = {
    {"--listen", true}, {"--cert", true},     {"--key", true},  {"--threads", true},
    {"--study", true},  {"--days", true},     {"--db", true},   {"--migrations", true},
    {"--out", true},    {"--network", false}, {"--help", false}};

// Options may stand before or after the command; the first other word is the command and the rest
// are its arguments. "enrol --study Moor --days 3" gives the command "enrol" and the options
// "--study" = "Moor" and "--days" = "3". On false, error holds the reason.
bool parse(int argc, char** argv, Args& args, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) == 0) {
            auto known = KnownOptions.find(a);
            if (known == KnownOptions.end()) {
                error = "unknown option " + a;
                return false;
            }
            if (known->second) {
                if (i + 1 >= argc) {
                    error = a + " needs a value";
                    return false;
                }
                // Stepping i past the value keeps it from being read as a command or argument. The
                // value is taken even if it starts with dashes, and a repeated option keeps its
                // last value.
                args.options[a] = argv[++i];
            } else {
                // The empty value only marks the option as present, so such options are tested
                // with count and not through option.
                args.options[a] = "";
            }
        } else if (args.command.empty()) {
            args.command = a;
        } else {
            args.arguments.push_back(a);
        }
    }
    return true;
}

// The fallback applies only when the option is absent. One given with an empty value stays empty,
// so --db "" overrides the environment variable.
std::string option(const Args& args, const std::string& name, const std::string& fallback = {}) {
    auto it = args.options.find(name);
    return it == args.options.end() ? fallback : it->second;
}

// Returns the code so that callers can report and leave in one statement. 1 stands for work that
// failed, 2 for a command line that was wrong.
int fail(const std::string& message, int code = 1) {
    std::cerr << "quillbay-collect: " << message << "\n";
    return code;
}

// The network files of the current surveys, through the writer the devices' own export uses,
// in the order a device lists its surveys (by device, then by the device's survey id).
int exportNetwork(const std::vector<std::string>& documents, const std::string& folder) {
    // Every document is parsed before the writer is opened, so one unreadable survey ends the
    // export before any writing starts.
    std::vector<quillbay::network::Survey> surveys;
    for (const auto& text : documents) {
        const auto parsed = quillbay::parseSurveyDocument(text);
        if (!parsed.document) {
            return fail("a stored survey cannot be read: " + parsed.error);
        }
        surveys.push_back(quillbay::network::surveyFromDocument(*parsed.document));
    }
    // Compares ids as numbers, so that survey 2 comes before survey 10, which text order would
    // reverse. An id that is not a number, or is too large, counts as 0 and sorts ahead of the
    // positive ones. The LL suffix keeps both returns of the lambda the same type.
    auto localID = [](const std::string& id) {
        try {
            return std::stoll(id);
        } catch (const std::exception&) {
            return 0LL;
        }
    };
    // Stable, so surveys of one device whose ids compare equal keep the order in which the store
    // gave them.
    std::stable_sort(surveys.begin(), surveys.end(), [&](const auto& a, const auto& b) {
        if (a.deviceID != b.deviceID) {
            return a.deviceID < b.deviceID;
        }
        return localID(a.surveyID) < localID(b.surveyID);
    });
    std::vector<std::vector<std::string>> headingSets;
    std::set<std::tuple<std::string, std::string, std::string>> seen;
    for (const auto& s : surveys) {
        // insertion into seen succeeds only for the first survey of each device, question set and
        // version. Three surveys of which two share all three values thus give two heading sets,
        // in the order of the sorted surveys. The writer gets them all up front, before the first
        // survey is added.
        if (seen.emplace(s.deviceID, s.questionSet, s.questionSetVersion).second) {
            headingSets.push_back(s.headings);
        }
    }
    quillbay::network::NetworkExportWriter writer(folder, {}, headingSets);
    if (!writer.open()) {
        return fail(writer.error());
    }
    for (const auto& s : surveys) {
        if (!writer.add(s)) {
            return fail(writer.error());
        }
    }
    // Must succeed before the count is printed; a failure here turns the whole export into exit
    // code 1.
    if (!writer.finish()) {
        return fail(writer.error());
    }
    std::cout << "Wrote the network files of " << writer.surveysWritten() << " surveys to "
              << folder << ".\n";
    return 0;
}

int run(const Args& args) {
    const char* env = std::getenv("QUILLBAY_COLLECT_DB");
    // getenv gives null for an unset variable, and a std::string must not be built from null. An
    // empty result leaves the choice to libpq.
    const std::string conninfo = option(args, "--db", env ? env : "");
    const std::string migrations =
        option(args, "--migrations", (quillbay::resourceDir() / "collect-migrations").string());
    // Costs no connection yet, so a usage mistake is reported even when the database is down. Each
    // command that touches data first calls migrate, so it works on the schema this program
    // expects.
    CollectStore store(conninfo);
    const std::string& c = args.command;

    if (c == "migrate") {
        store.migrate(migrations);
        std::cout << "The schema is up to date.\n";
        return 0;
    }
    if (c == "serve") {
        ServeOptions o;
        o.conninfo = conninfo;
        const std::string listen = option(args, "--listen", "127.0.0.1:8443");
        // The last colon separates the port, because an IPv6 host has colons of its own:
        // "[::1]:8443" splits into "[::1]" and "8443".
        const auto colon = listen.rfind(':');
        if (colon == std::string::npos) {
            return fail("--listen takes HOST:PORT", 2);
        }
        o.host = listen.substr(0, colon);
        // The brackets belong to the notation and not to the address; without this step
        // isLoopbackHost would not recognise "[::1]" as "::1".
        if (o.host.size() > 2 && o.host.front() == '[' && o.host.back() == ']') {
            o.host = o.host.substr(1, o.host.size() - 2);
        }
        try {
            // stoi throws both for text without a number and for one too large for an int, and
            // either ends as a usage error.
            o.port = std::stoi(listen.substr(colon + 1));
            o.threads = std::stoi(option(args, "--threads", "8"));
        } catch (const std::exception&) {
            return fail("--listen takes HOST:PORT and --threads a number", 2);
        }
        o.certFile = option(args, "--cert");
        o.keyFile = option(args, "--key");
        // Done once here, before the worker threads open stores of their own, so the routes find
        // the schema in place. This store takes no part in serving.
        store.migrate(migrations);
        const std::string error = serve(o);
        return error.empty() ? 0 : fail(error);
    }
    if (c == "enrol") {
        const std::string study = option(args, "--study");
        if (study.empty()) {
            return fail("enrol needs --study NAME", 2);
        }
        int days = 7;
        try {
            days = std::stoi(option(args, "--days", "7"));
        } catch (const std::exception&) {
            return fail("--days takes a number", 2);
        }
        store.migrate(migrations);
        const std::string code = store.createEnrolmentCode(study, days);
        // The code goes alone to standard output and the explanation to standard error, so a
        // script can capture the code by itself.
        std::cout << code << "\n";
        std::cerr << "One device may enrol with this code in the next " << days
                  << " days; it is not shown again.\n";
        return 0;
    }
    if (c == "add-set") {
        const std::string study = option(args, "--study");
        if (study.empty() || args.arguments.size() != 1) {
            return fail("usage: quillbay-collect add-set --study NAME SET", 2);
        }
        store.migrate(migrations);
        store.addQuestionSet(study, args.arguments[0]);
        std::cout << "Study " << study << " takes question set " << args.arguments[0] << ".\n";
        return 0;
    }
    if (c == "devices") {
        store.migrate(migrations);
        // Tests for presence and not for an empty value: without --study every device is listed,
        // while --study "" looks for a study with an empty name.
        const auto study = args.options.count("--study")
                               ? std::optional<std::string>(option(args, "--study"))
                               : std::nullopt;
        std::cout << "ID\tStudy\tLabel\tEnrolled\tLast upload\tSurveys\tRevoked\n";
        // The columns follow the heading above and are parted by tabs. A time that is not set
        // leaves its column empty, so a device that may still upload ends its line with a tab.
        for (const auto& d : store.devices(study)) {
            std::cout << d.id << "\t" << d.study << "\t" << d.label << "\t" << d.enrolledAt << "\t"
                      << d.lastUploadAt << "\t" << d.surveys << "\t" << d.revokedAt << "\n";
        }
        return 0;
    }
    if (c == "revoke") {
        if (args.arguments.size() != 1) {
            return fail("usage: quillbay-collect revoke DEVICE", 2);
        }
        std::int64_t id = 0;
        try {
            id = std::stoll(args.arguments[0]);
        } catch (const std::exception&) {
            return fail("DEVICE is the number that `devices` lists", 2);
        }
        store.migrate(migrations);
        // Revoking a device a second time also succeeds, so the command can be repeated without
        // harm.
        if (!store.revoke(id)) {
            return fail("there is no device " + args.arguments[0]);
        }
        std::cout << "Device " << id << " is revoked.\n";
        return 0;
    }
    if (c == "export") {
        const std::string out = option(args, "--out");
        // --network names the kind of export and has to be given, although it is the one kind
        // there is.
        if (!args.options.count("--network") || out.empty()) {
            return fail("usage: quillbay-collect export --network --out DIR [--study NAME]", 2);
        }
        store.migrate(migrations);
        const auto study = args.options.count("--study")
                               ? std::optional<std::string>(option(args, "--study"))
                               : std::nullopt;
        return exportNetwork(store.currentDocuments(study), out);
    }
    return fail("unknown command \"" + c + "\"\n" + Usage, 2);
}

} // namespace

int main(int argc, char** argv) {
    // Set up before anything else so that log lines go to standard error, leaving standard output
    // to a command's own results.
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_pattern("[%Y-%m-%d %H:%M:%S.%e] [%l] %v");
    quillbay::addLogSink(sink);

    Args args;
    std::string error;
    if (!parse(argc, argv, args, error)) {
        return fail(error + "\n" + Usage, 2);
    }
    if (args.options.count("--help") || args.command.empty() || args.command == "help") {
        std::cout << Usage;
        // Asking for help is a success; a call with no command at all prints the same text but
        // exits with 2, so a script notices the mistake.
        return args.command.empty() && !args.options.count("--help") ? 2 : 0;
    }
    try {
        return run(args);
    } catch (const Refused& e) {
        return fail(e.what());
    } catch (const pqxx::broken_connection& e) {
        // Caught ahead of std::exception, its base, so that the message says the database is the
        // trouble. Every exception that gets this far ends in exit code 1.
        return fail(std::string("cannot reach the database: ") + e.what());
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}
