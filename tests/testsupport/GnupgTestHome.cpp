/*
 * Runs gpg and gpgconf as child processes on a temporary home folder and turns their output into
 * fingerprints, exported keys and plain data. Every command goes through runProgram(), which
 * passes the input and collects both outputs; gpg() adds the options that select the home and
 * prevent prompts. Agents started for the home outlive single commands, so the destructor stops
 * them before it deletes the folder.
 */
#include "testsupport/GnupgTestHome.h"

#include "testsupport/TestSupport.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace quillbay::test {

// Both outputs are read in one loop, so the child cannot get stuck on a full error pipe while only
// its standard output is being read, or the other way round.
GnupgTestHome::Run runProgram(const std::vector<std::string>& argv, const std::string& input) {
    GnupgTestHome::Run run;
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err))
        throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must not keep in[1] in particular: while it held a write end of its own input,
        // it would never see the end of that input.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            close(fd);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        // Returns only if the program could not be started; the child then exits with 127, the
        // status shells use for a command not found.
        execvp(args[0], args.data());
        _exit(127);
    }
    // The parent gives up the child's ends. If it kept out[1] or err[1], reading would never reach
    // the end and the loop would not finish.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // A child may exit without reading all its input. With the signal ignored, the write fails and
    // the loop closes the pipe, instead of the test process being killed. The setting holds for
    // the whole process from here on.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    int inFd = in[1];
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    }
    bool outOpen = true, errOpen = true;
    char buffer[65536];
    while (outOpen || errOpen) {
        pollfd fds[3];
        nfds_t n = 0;
        if (outOpen)
            fds[n++] = {out[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {err[0], POLLIN, 0};
        if (inFd >= 0)
            fds[n++] = {inFd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inFd) {
                const ssize_t w = write(inFd, input.data() + written, input.size() - written);
                if (w > 0)
                    written += std::size_t(w);
                // Closing after the last byte is what tells the child that the input is complete;
                // a failed write means that it takes no more.
                if (w < 0 || written == input.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            // A closed pipe wakes the poll too. Data still in it is read first, then a result of 0
            // marks that output as finished.
            const ssize_t r = read(fds[i].fd, buffer, sizeof buffer);
            if (r > 0) {
                (fds[i].fd == out[0] ? run.out : run.err).append(buffer, std::size_t(r));
            } else {
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
    }
    // The input is still open here if the child closed both outputs before taking all of it.
    if (inFd >= 0)
        close(inFd);
    close(out[0]);
    close(err[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A normal exit gives the program's own code; a child ended by a signal gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

void stopGnupgAgent(const std::filesystem::path& home) {
    std::error_code ec;
    if (!std::filesystem::exists(home, ec))
        return;
    // The socket can lie outside the home, such as under the user's runtime folder, so gpgconf is
    // asked for its path.
    std::string socket =
        runProgram({"gpgconf", "--homedir", home.string(), "--list-dirs", "agent-socket"}).out;
    // With the line end left on, the path would match no file and the wait below would end at
    // once.
    while (!socket.empty() && (socket.back() == '\n' || socket.back() == '\r'))
        socket.pop_back();
    // The wait after this is limited to 500 steps of 10 ms, about 5 seconds, and running out of it
    // is not reported.
    runProgram({"gpgconf", "--homedir", home.string(), "--kill", "all"});
    // gpgconf returns once the agent has been told; it is gone when its socket is.
    for (int i = 0; i < 500 && !socket.empty() && std::filesystem::exists(socket, ec); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

GnupgTestHome::GnupgTestHome() {
    // mkdtemp writes the chosen name over the X characters and makes the folder accessible to its
    // owner only, as gpg expects of a home.
    std::string pattern = "/tmp/qbgpg-XXXXXX";
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

GnupgTestHome::~GnupgTestHome() {
    stopGnupgAgent(path_);
    // The error code version keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

GnupgTestHome::Run GnupgTestHome::gpg(const std::vector<std::string>& args,
                                      const std::string& input) const {
    // Loopback mode with an empty passphrase answers gpg's passphrase requests without a pinentry
    // window. The caller's arguments come last because gpg wants its options before the command.
    std::vector<std::string> argv{"gpg",          "--homedir", path_.string(),    "--batch",
                                  "--no-tty",     "--yes",     "--pinentry-mode", "loopback",
                                  "--passphrase", ""};
    argv.insert(argv.end(), args.begin(), args.end());
    return runProgram(argv, input);
}

std::string GnupgTestHome::makeKey(const std::string& userId, const std::string& algo,
                                   const std::string& usage, const std::string& expire,
                                   const std::string& fakedTime) {
    std::vector<std::string> args;
    if (!fakedTime.empty())
        args.insert(args.end(), {"--faked-system-time", fakedTime});
    args.insert(args.end(), {"--quick-gen-key", userId, algo, usage, expire});
    const Run made = gpg(args);
    if (made.status != 0)
        throw std::runtime_error("gpg --quick-gen-key failed: " + made.err);
    // The equals sign asks for an exact match of the whole user ID. Use each user ID once per
    // home, since the first key listed is taken.
    const Run listed = gpg({"--with-colons", "--list-keys", "=" + userId});
    // The first fpr record is the primary key's.
    const auto at = listed.out.find("\nfpr:");
    if (at == std::string::npos)
        throw std::runtime_error("no key listed: " + listed.out);
    // The record looks like "fpr:::::::::0123...:". The search starts behind "fpr:", skips the
    // colons of the empty fields and stops at the first of the 40 hexadecimal digits.
    const auto start = listed.out.find_first_not_of(':', at + 5);
    return listed.out.substr(start, 40);
}

// The status is not passed on, so a caller has to judge the export by its text.
std::string GnupgTestHome::exportPublic(const std::string& fingerprint) const {
    return gpg({"--armor", "--export", fingerprint}).out;
}

std::string GnupgTestHome::exportSecret(const std::string& fingerprint) const {
    return gpg({"--armor", "--export-secret-keys", fingerprint}).out;
}

void GnupgTestHome::revoke(const std::string& fingerprint) {
    // gpg stores this certificate when it makes a key, so the key must have been made in this
    // home.
    std::string certificate = readFile(path_ / "openpgp-revocs.d" / (fingerprint + ".rev"));
    // gpg guards the stored certificate with a leading colon against an accidental import.
    const auto guard = certificate.find(":-----BEGIN");
    // Turns ":-----BEGIN" into "-----BEGIN", which gpg recognises as the start of armored data.
    if (guard != std::string::npos)
        certificate.erase(guard, 1);
    const Run imported = gpg({"--import"}, certificate);
    if (imported.status != 0)
        throw std::runtime_error("revocation failed: " + imported.err);
}

// Unlike makeKey() and revoke(), this does not throw when gpg fails, so tests can check for a
// decryption that must not succeed.
GnupgTestHome::Run GnupgTestHome::decrypt(const std::string& encrypted) const {
    return gpg({"--decrypt"}, encrypted);
}

} // namespace quillbay::test
