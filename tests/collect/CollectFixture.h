#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <sys/types.h>

namespace quillbay::test {

// A free TCP port on 127.0.0.1 (bound once and released).
int freePort();

// Runs a program to its end; gives its exit status, with its standard output and error.
struct ProcessResult {
    int status = -1;
    std::string out;
    std::string err;
};
ProcessResult runProcess(const std::vector<std::string>& argv, bool asPostgres = false);

// A throwaway PostgreSQL cluster on 127.0.0.1 and a free port, made with initdb and started
// with pg_ctl (as the postgres user when the tests run as root); removed at the end.
class PostgresCluster {
public:
    PostgresCluster();
    ~PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;

    std::string conninfo() const;
    void stop();
    void start();
    void restart();

private:
    void pgCtl(const std::vector<std::string>& args);
    std::filesystem::path dir_;
    int port_ = 0;
};

// The real collector (quillbay-collect serve) on 127.0.0.1 and a free port.
class CollectorProcess {
public:
    explicit CollectorProcess(std::string conninfo, std::vector<std::string> extra = {});
    ~CollectorProcess();
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    int port() const { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void start();
    void kill(); // SIGKILL, then reaped
    void restart() {
        kill();
        start();
    }

private:
    std::string conninfo_;
    std::vector<std::string> extra_;
    int port_ = 0;
    pid_t pid_ = -1;
};

// Runs a quillbay-collect command against the cluster.
ProcessResult collect(const std::string& conninfo, std::vector<std::string> args);

} // namespace quillbay::test
