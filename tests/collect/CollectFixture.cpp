/*
 * Starts and stops the child processes behind the collector tests: a throwaway PostgreSQL cluster,
 * the collector serving from it, and single commands. Programs that run to an end go through
 * runProcess, which gathers their output and exit status. The collector keeps running, so it is
 * forked separately, and its start returns only when it answers a request. Each object picks its
 * port once, so a restart comes back at the same address. A cluster has to outlive the collectors
 * that were given its connection string.
 */
#include "CollectFixture.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillbay::test {

namespace {

// Reads until the end of the pipe, which comes only when every copy of its write end is closed.
// The caller therefore has to close its own copy first, or this would wait for ever.
std::string readAll(int fd) {
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

std::filesystem::path postgresBin(const std::string& program) {
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql")) {
        auto candidate = entry.path() / "bin" / program;
        if (std::filesystem::exists(candidate)) {
            return candidate;
        }
    }
    throw std::runtime_error("PostgreSQL's " + program + " is not installed");
}

// initdb and pg_ctl refuse root: run as root, the tests start them as the postgres user.
const passwd* postgresUser() {
    return geteuid() == 0 ? ::getpwnam("postgres") : nullptr;
}

// In a forked child: a clean signal state and, for PostgreSQL's tools, the postgres user.
void prepareChild(bool asPostgres) {
    // A blocked signal stays blocked across fork and exec, so a mask set in the test process would
    // otherwise reach the program.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (asPostgres) {
        if (const passwd* pg = postgresUser()) {
            // The user goes last: after setuid() the process is no longer root and could not
            // change its groups. On failure the child ends here instead of running the program
            // with root's rights.
            if (::setgid(pg->pw_gid) != 0 || ::setgroups(0, nullptr) != 0 ||
                ::setuid(pg->pw_uid) != 0) {
                ::_exit(126);
            }
        }
    }
}

// The pointers lead into the strings of argv, which must stay alive and unchanged until exec. The
// closing null marks the end of the list.
std::vector<char*> cArgs(const std::vector<std::string>& argv) {
    std::vector<char*> out;
    for (const auto& a : argv) {
        out.push_back(const_cast<char*>(a.c_str()));
    }
    out.push_back(nullptr);
    return out;
}

} // namespace

int freePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, which lets the kernel choose a free one; getsockname() then reads the
    // choice back into the same structure.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

ProcessResult runProcess(const std::vector<std::string>& argv, bool asPostgres) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepareChild(asPostgres);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        ::close(out[1]);
        ::close(err[1]);
        // A program that reads its input gets the end of file at once instead of waiting on the
        // terminal of the tests.
        const int devnull = ::open("/dev/null", O_RDONLY);
        ::dup2(devnull, 0);
        auto args = cArgs(argv);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProcessResult result;
    // Both pipes are drained at the same time. Read one after the other, a child that filled the
    // error pipe would block while this side still waited for the end of its output.
    std::thread errReader([&] { result.err = readAll(err[0]); });
    result.out = readAll(out[0]);
    errReader.join();
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal has no exit status and gives -1; a program that could not be
    // executed gives 127.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

PostgresCluster::PostgresCluster() {
    char pattern[] = "/tmp/qbpg-XXXXXX";
    if (!::mkdtemp(pattern)) {
        throw std::runtime_error("mkdtemp failed");
    }
    dir_ = pattern;
    // mkdtemp() makes a folder that only its owner can enter, so under root it is handed to the
    // postgres user before initdb writes there.
    if (geteuid() == 0) {
        const passwd* pg = ::getpwnam("postgres");
        if (!pg || ::chown(dir_.c_str(), pg->pw_uid, pg->pw_gid) != 0) {
            throw std::runtime_error("the postgres user cannot own " + dir_.string());
        }
    }
    port_ = freePort();
    const auto r =
        runProcess({postgresBin("initdb").string(), "-A", "trust", "--no-sync", "-U", "quillbay",
                    "-E", "UTF8", "--locale=C", "-D", (dir_ / "data").string()},
                   true);
    if (r.status != 0) {
        throw std::runtime_error("initdb failed: " + r.err);
    }
    start();
}

PostgresCluster::~PostgresCluster() {
    try {
        // This throws if stop() has already ended the server, and an exception must not leave a
        // destructor. The data is deleted next, so a clean shutdown is not needed.
        pgCtl({"stop", "-m", "immediate"});
    } catch (...) {
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void PostgresCluster::pgCtl(const std::vector<std::string>& args) {
    // With -w the call returns only when the server is up or down. With -l the server writes to a
    // file; if it kept the pipes of runProcess open, reading them would not end.
    std::vector<std::string> argv = {
        postgresBin("pg_ctl").string(), "-D", (dir_ / "data").string(), "-w", "-l",
        (dir_ / "server.log").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    const auto r = runProcess(argv, true);
    if (r.status != 0) {
        throw std::runtime_error("pg_ctl failed: " + r.out + r.err);
    }
}

void PostgresCluster::start() {
    pgCtl({"-o",
           "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " + dir_.string() +
               " -c fsync=off -c max_connections=200",
           "start"});
}

void PostgresCluster::stop() {
    // A fast stop ends open sessions without waiting for them and shuts down in order, so that
    // start() finds the data as it was.
    pgCtl({"stop", "-m", "fast"});
}

void PostgresCluster::restart() {
    stop();
    start();
}

std::string PostgresCluster::conninfo() const {
    return "host=127.0.0.1 port=" + std::to_string(port_) + " user=quillbay dbname=postgres";
}

CollectorProcess::CollectorProcess(std::string conninfo, std::vector<std::string> extra)
    : conninfo_(std::move(conninfo)), extra_(std::move(extra)) {
    port_ = freePort();
    start();
}

CollectorProcess::~CollectorProcess() {
    kill();
}

void CollectorProcess::start() {
    std::vector<std::string> argv = {QUILLBAY_COLLECT, "serve",
                                     "--listen",       "127.0.0.1:" + std::to_string(port_),
                                     "--db",           conninfo_};
    argv.insert(argv.end(), extra_.begin(), extra_.end());
    pid_ = ::fork();
    if (pid_ == 0) {
        prepareChild(false);
        const int devnull = ::open("/dev/null", O_RDWR);
        ::dup2(devnull, 0);
        ::dup2(devnull, 1);
        auto args = cArgs(argv);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    // Ready when it answers (over TLS when it was given a certificate).
    const bool tls = std::find(extra_.begin(), extra_.end(), "--cert") != extra_.end();
    std::unique_ptr<httplib::Client> plain;
    std::unique_ptr<httplib::SSLClient> secure;
    if (tls) {
        secure = std::make_unique<httplib::SSLClient>("127.0.0.1", port_);
        // This client only asks whether the server is up, and a certificate made for a test is
        // signed by no known authority.
        secure->enable_server_certificate_verification(false);
        secure->set_connection_timeout(0, 200'000);
    } else {
        plain = std::make_unique<httplib::Client>("127.0.0.1", port_);
        plain->set_connection_timeout(0, 200'000);
    }
    // Up to 300 tries with pauses of 50 ms, so at least 15 seconds before giving up. Any HTTP
    // answer counts, whatever its status.
    for (int i = 0; i < 300; ++i) {
        if (auto res = tls ? secure->Get("/v1/status") : plain->Get("/v1/status")) {
            return;
        }
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // waitpid() has already reaped the process, so its number may be given to another one;
            // -1 keeps kill() away from it.
            pid_ = -1;
            throw std::runtime_error("the collector exited at start");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("the collector did not start");
}

void CollectorProcess::kill() {
    // The guard makes a second call harmless, and matters for -1, which would signal every process
    // the user may reach.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }
}

ProcessResult collect(const std::string& conninfo, std::vector<std::string> args) {
    std::vector<std::string> argv = {QUILLBAY_COLLECT};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--db");
    argv.push_back(conninfo);
    return runProcess(argv);
}

} // namespace quillbay::test
